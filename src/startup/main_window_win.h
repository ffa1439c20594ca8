// The main window: hidden at creation, of class MainClassName, with a status
// label, the main and activity progress bars and the one-second timer (id 1)
// that drives all work of the roles that run in it. It answers the agent
// protocol messages. State: the window and its controls.
// Flow: DoRunStubWin -> WinMain -> timer tick -> the role's job -> quit.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

namespace kv {

constexpr int MainWindowWidth = 492;
constexpr int MainWindowHeight = 110;
constexpr UINT_PTR MainTimerId = 1;

// Creates the main window, runs the thread's message loop until quit or until
// the window is destroyed, then stops the timer and tells the controller.
void WinMain();
HWND MainWindow();
HWND StatusLabel();
// Shows the small activity bar (hidden unless the package asks for it).
void ShowActivityBarControl();

// The line of text above the bars.
void SetStatusText(const std::string& text);
// Progress display: reset sets the main bar's range 0..maximum, its position and
// step, and puts the activity bar at 0 of 0..5; step advances both.
void ResetProgressBars(std::int64_t maximum, std::int64_t position, std::int64_t step);
void StepProgressBars();

// Geometry of the controls for a character set (Hebrew 177 and Arabic 178 are
// placed right to left).
bool IsRightToLeftCharset(int charset);
RECT StatusLabelRect(int charset);
RECT MainBarRect();
RECT ActivityBarRect(int charset);

}  // namespace kv
