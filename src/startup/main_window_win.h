// The main window: hidden at creation, of class MainClassName, with the one-second
// timer (id 1) that drives all work of the roles that run in it. State: the window
// handle. Flow: DoRunStubWin -> WinMain -> first tick -> the role's job -> quit.
#pragma once
#include <windows.h>

namespace kv {

// Creates the main window, runs its message loop until quit, destroys it.
void WinMain();
HWND MainWindow();

}  // namespace kv
