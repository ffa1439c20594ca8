// The main window's surface: hidden at creation, with a status label, the main and
// activity progress bars and the one-second timer (MainTimerId) that drives the roles.
// What its events mean is the owner's business: start-up passes the routes in.
// State: the window, its controls and the routes. Flow: WinMain (start-up) ->
// OpenMainWindow -> RunMainWindowLoop -> timer ticks routed to a role -> CloseMainWindow.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

namespace kv {

constexpr int MainWindowWidth = 492;
constexpr int MainWindowHeight = 110;
constexpr UINT_PTR MainTimerId = 1;

// Where the window's events go. Every route may be empty.
struct MainWindowRoutes {
  void (*timerTick)() = nullptr;
  // A close request; true lets the window close.
  bool (*closeRequested)() = nullptr;
  // The window is being destroyed (the loop ends after it).
  void (*destroyed)() = nullptr;
  // Any other message; true when it was answered, with the answer in *result.
  bool (*otherMessage)(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                       LRESULT* result) = nullptr;
};

// When the timer's first tick comes: a setup built without pauses starts at once.
enum class FirstTick { AfterASecond, AtOnce };

// Registers className, creates the hidden window with caption and starts the timer;
// the controls are placed for charset. False when the window cannot be made.
bool OpenMainWindow(const std::string& className, const std::string& caption, int charset,
                    const MainWindowRoutes& routes, FirstTick firstTick = FirstTick::AfterASecond);
// The thread's message loop, until quit or until the window is destroyed.
void RunMainWindowLoop();
// Stops the timer (the loop may have ended without a destroy).
void StopMainTimer();
// Destroys the window, drops a quit left in the queue, frees the font and the class.
void CloseMainWindow();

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
