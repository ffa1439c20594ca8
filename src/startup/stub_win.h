// Start-up of the stub: the entry sequence with its framing lines and the role
// decision (DoRunStubWin). State: the main window's class name, chosen from the role.
// The descriptor and the exit code live below, in package/own_package_win.
// Flow: entry_win.cpp -> RunStub -> DoRunStubWin -> role.
#pragma once
#include <windows.h>

#include <string>

#include "startup/run_mode.h"

namespace kv {

// Runs the whole entry sequence and returns the process exit code.
int RunStub();
void DoRunStubWin();

// The main window's class: the role's identity for single instances and controllers.
std::string MainClassName();

// The facts behind the role, as read at start-up.
StartFacts OwnStartFacts();
// The X_ copy of this agent has its window open.
bool X_ExeIsRunning();

}  // namespace kv
