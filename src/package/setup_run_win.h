// The setup run: what a setup stub does on its first timer tick (SetupJob), and
// extraction plus engine run for one package file (SetupRun), with the questions
// about the temporary drive, the engine contract and the CD relaunch. State: whether
// the setup job is running. Flow: main window tick -> SetupJob -> SetupRun ->
// ExtractPackage -> engine -> wait -> exit code -> clean-up.
#pragma once

#include <windows.h>

#include <string>

#include "package/file_info.h"

namespace kv {

// The whole job of a setup stub; runs once, in the main window's first timer tick.
void SetupJob();
// True while SetupJob runs: the main window then leaves the temporary folder to it.
bool SetupJobRunning();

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

// Starts commandLine with the show command; the process handle (the caller closes
// it), or nullptr when the process cannot be created.
HANDLE StartProcess(const std::string& commandLine, int showCommand);
// Returns when the process has ended, keeping the windows responsive meanwhile.
void WaitForProcess(HANDLE process);

// First level of a CD setup: copies the running file to the temporary folder as
// "Y_" plus its name and starts that copy hidden on the CD's volumes.
void SpanRelaunch();

}  // namespace kv
