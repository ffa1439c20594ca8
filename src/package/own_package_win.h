// The running executable's own package: its descriptor, read once at start-up, and
// the exit code the process ends with. State: the descriptor and the exit code.
// Every role reads them; start-up loads the descriptor first thing, the setup run,
// the web stub and disk spanning store their results as the exit code.
#pragma once

#include <string>

#include "package/file_info.h"

namespace kv {

// Reads the running executable's descriptor (start-up, once).
void LoadOwnFileInfo();
// Drops it again at the end of the entry sequence.
void ReleaseOwnFileInfo();
// The running executable's descriptor; read on first use when start-up has not
// loaded it (the Win32 tests call the roles' parts directly).
const TGFileInfo& OwnFileInfo();
// The package marks this executable as an update agent.
bool ThisIs_AutoUpdateProg();

// The exit code the process ends with (package/exit_codes.h); the setup run stores
// the engine's.
void SetStubExitCode(int code);
int StubExitCode();

}  // namespace kv
