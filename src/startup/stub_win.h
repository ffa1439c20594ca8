// Start-up of the stub: the entry sequence with its framing lines, the role
// decision (DoRunStubWin) and the start-up values every role reads. State: the
// running executable's descriptor, the agent flag, the main window's class name
// and the process exit code. Flow: entry_win.cpp -> RunStub -> DoRunStubWin -> role.
#pragma once
#include <windows.h>

#include <string>

#include "package/file_info.h"
#include "startup/run_mode.h"

namespace kv {

// Runs the whole entry sequence and returns the process exit code.
int RunStub();
void DoRunStubWin();

// The running executable's descriptor (valid during RunStub).
const TGFileInfo& OwnFileInfo();
bool ThisIs_AutoUpdateProg();
std::string MainClassName();

// The facts behind the role, as read at start-up.
StartFacts OwnStartFacts();
bool ThisIs_Plain_AutoUpdate_Exe();
bool ThisIs_X_AutoUpdate_Exe();
bool X_ExeIsRunning();

// The exit code the process ends with; the setup run stores the engine's.
void SetStubExitCode(int code);
int StubExitCode();

}  // namespace kv
