// The setup run: extraction plus engine run for one package file (SetupRun), with the
// questions about the temporary drive, the engine contract and the CD relaunch. No
// state. Flow: SetupJob (or the web stub, or the agent's update) -> SetupRun ->
// ExtractPackage -> engine -> wait -> exit code.
#pragma once

#include <string>

#include "package/file_info.h"

namespace kv {

// True while a SetupRun (a setup job's or an update's) is under way.
bool SetupRunUnderWay();

// Extracts packagePath into destFolder and runs the engine found there with
// extraParameters; true when the engine removed the success atom. Failures of the
// stub's own are stored as the process exit code (startup/exit_codes.h).
bool SetupRun(const std::string& destFolder, const std::string& packagePath,
              const std::string& agentName, const std::string& extraParameters, bool foreground);

// The package's space for folder's drive is below its free space, and folder exists.
bool EnoughSpace(const std::string& folder, const TGFileInfo& info);
// The temporary-space question when the package asks for it or space is short;
// true to go on.
bool AskTempSpace(const std::string& folder, const std::string& packagePath,
                  const TGFileInfo& info);

// First level of a CD setup: copies the running file to the temporary folder as
// "Y_" plus its name and starts that copy hidden on the CD's volumes.
void SpanRelaunch();

}  // namespace kv
