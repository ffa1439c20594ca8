// The main window's meaning: which role a timer tick drives, what a close request
// and the window's end do, and the agent protocol's messages. The surface itself is
// ui/main_window_win. No state of its own.
// Flow: DoRunStubWin -> WinMain -> tick -> SetupJob (setup, web stub) or the agent's cycle.
#pragma once

namespace kv {

// Opens the main window of class MainClassName, runs its loop until quit or until the
// window is destroyed, then stops the timer, ends any transfer and tells the controller.
void WinMain();

}  // namespace kv
