/*
 * Builds the setup's main window: a status label, a main progress bar and a hidden activity bar,
 * with module-level handles, routes and bar state shared by every function here. OpenMainWindow
 * stores the routes, charset and timer delay, then creates the window, whose WM_CREATE builds the
 * controls and starts the timer. RunMainWindowLoop dispatches until destruction. Timer ticks,
 * close requests, destruction and unhandled messages go to the caller's routes. ResetProgressBars
 * must come before StepProgressBars for a run, and CloseMainWindow tears everything down and
 * clears the handles so that later progress calls do nothing.
 */
#include "ui/main_window_win.h"

#include <commctrl.h>

#include "system/debug_channel.h"
#include "system/sysinfo_win.h"
#include "system/system_libraries_win.h"
#include "system/text.h"
#include "ui/bar_position.h"

namespace kv {
namespace {

// The timer's period, unless FirstTick::AtOnce asks for USER_TIMER_MINIMUM instead; SetTimer is
// given firstTickMs once and never changed here.
constexpr UINT MainTimerMs = 1000;
// The activity bar cycles through positions 0..5, six in all, then back to 0.
constexpr int ActivityBarMaximum = 5;

HWND mainWindow = nullptr;
HWND statusLabel = nullptr;
HWND mainBar = nullptr;
HWND activityBar = nullptr;
HFONT statusFont = nullptr;
// Set by Destroyed and checked by RunMainWindowLoop; OpenMainWindow clears it before creating a
// window.
bool destroyed = false;
// Read during WM_CREATE to place the label and activity bar, so it must be set before
// CreateWindowExA.
int controlsCharset = 0;
// Kept so CloseMainWindow can unregister the same class name.
std::string registeredClass;
MainWindowRoutes routes;
// Read by CreateControls inside WM_CREATE, so OpenMainWindow sets it before the window exists.
UINT firstTickMs = MainTimerMs;
BarPosition mainBarPosition;  // the main bar's position, told to it when the fill moves
int activityPosition = 0;

RECT Rect(int x, int y, int width, int height) { return RECT{x, y, x + width, y + height}; }

// Every control is a child of parent with empty text; the rect is converted back to a width and
// height.
HWND CreateControl(HWND parent, const char* className, DWORD style, const RECT& rect) {
  return CreateWindowExA(0, className, "", WS_CHILD | style, rect.left, rect.top,
                         rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

// Runs inside WM_CREATE, before CreateWindowExA returns. The activity bar is made without
// WS_VISIBLE and stays hidden until ShowActivityBarControl. If font creation fails, the label
// keeps its default font.
void CreateControls(HWND window) {
  statusLabel = CreateControl(window, "Static", WS_VISIBLE, StatusLabelRect(controlsCharset));
  mainBar = CreateControl(window, PROGRESS_CLASSA, WS_VISIBLE, MainBarRect());
  activityBar = CreateControl(window, PROGRESS_CLASSA, 0, ActivityBarRect(controlsCharset));
  SetTimer(window, MainTimerId, firstTickMs, nullptr);
  statusFont = CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, "Tahoma");
  if (statusLabel && statusFont)
    SendMessageA(statusLabel, WM_SETFONT, reinterpret_cast<WPARAM>(statusFont), FALSE);
}

void Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  // The icon sits at 18,20, left of the controls, which start at x 70.
  if (HICON icon = LoadIconA(GetModuleHandleA(nullptr), "MainIcon")) DrawIcon(dc, 18, 20, icon);
  EndPaint(window, &paint);
}

// The caller's route runs before the quit is posted, so it still sees the window's handles.
void Destroyed() {
  if (routes.destroyed) routes.destroyed();
  PostQuitMessage(0);
  destroyed = true;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      CreateControls(window);
      break;
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_TIMER:
      // Only our own timer: a posted WM_TIMER of another id must not start a job.
      if (wParam == MainTimerId && routes.timerTick) routes.timerTick();
      break;
    case WM_CLOSE:
      // A route that returns false swallows the close; without a route, DefWindowProcA destroys
      // the window.
      if (routes.closeRequested && !routes.closeRequested()) return 0;
      break;
    case WM_DESTROY:
    case WM_QUIT:
      // Both cases post a quit and set destroyed, which ends RunMainWindowLoop.
      Destroyed();
      break;
    default: {
      LRESULT result = 0;
      // A route claims a message by returning true and filling result; otherwise it gets default
      // processing.
      if (routes.otherMessage && routes.otherMessage(window, message, wParam, lParam, &result))
        return result;
    }
  }
  // Messages handled with break (create, timer, allowed close, destroy) still reach default
  // processing here.
  return DefWindowProcA(window, message, wParam, lParam);
}

// No background brush is set, so Paint fills the client itself. Any failure, including an existing
// class of the same name, returns false.
bool RegisterMainClass(const std::string& className) {
  WNDCLASSA windowClass = {};
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hIcon = LoadIconA(windowClass.hInstance, "MainIcon");
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.lpszClassName = className.c_str();
  return RegisterClassA(&windowClass) != 0;
}

}  // namespace

// Under the two charsets treated as right-to-left, the label and activity bar swap sides.
// Left-to-right: label 70..410, activity bar 416..462. Right-to-left: activity bar 70..116, label
// 122..462. Either way they fit above the main bar's 70..462.
bool IsRightToLeftCharset(int charset) { return charset == 177 || charset == 178; }
RECT StatusLabelRect(int charset) { return Rect(IsRightToLeftCharset(charset) ? 122 : 70, 20, 340, 18); }
RECT MainBarRect() { return Rect(70, 38, 392, 13); }
RECT ActivityBarRect(int charset) { return Rect(IsRightToLeftCharset(charset) ? 70 : 416, 20, 46, 13); }

bool OpenMainWindow(const std::string& className, const std::string& caption, int charset,
                    const MainWindowRoutes& windowRoutes, FirstTick firstTick) {
  // Bound at run time: comctl32 is no KnownDLL, so an imported one would be
  // looked for beside the setup before the entry runs.
  using InitControlsFunc = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  auto initControls = reinterpret_cast<InitControlsFunc>(
      reinterpret_cast<void*>(SystemLibraryProc("comctl32.dll", "InitCommonControlsEx")));
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
  if (initControls) initControls(&controls);
  // Routes, charset and tick must be stored before CreateWindowExA, because WM_CREATE uses them at
  // once.
  routes = windowRoutes;
  controlsCharset = charset;
  firstTickMs = firstTick == FirstTick::AtOnce ? USER_TIMER_MINIMUM : MainTimerMs;
  registeredClass = className;
  // A failed registration is only traced; CreateWindowExA then fails and the function returns
  // false.
  if (!RegisterMainClass(className)) DebugTrace(" ==== WinMain: RegisterClass failed");

  POINT origin = CenterInWorkArea(MainWindowWidth, MainWindowHeight);
  // Cleared so that a flag left by an earlier window does not end this window's loop at once.
  destroyed = false;
  mainWindow = CreateWindowExA(0, className.c_str(), caption.c_str(),
                               WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, origin.x, origin.y,
                               MainWindowWidth, MainWindowHeight, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  if (!mainWindow) return false;
  // The window is left hidden; the false result means only that no window was made.
  ShowWindow(mainWindow, SW_HIDE);
  return true;
}

void RunMainWindowLoop() {
  MSG message;
  // The loop ends on the destroyed flag, a missing window, WM_QUIT (0) or a GetMessageA error
  // (-1).
  while (mainWindow && !destroyed && GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

void StopMainTimer() {
  if (mainWindow && IsWindow(mainWindow)) KillTimer(mainWindow, MainTimerId);
}

void CloseMainWindow() {
  if (mainWindow && IsWindow(mainWindow)) DestroyWindow(mainWindow);
  // Destroying posts a quit of its own; the loop has ended already, and a quit
  // left in the queue would end the next modal loop at once.
  MSG leftover;
  // Removes only WM_QUIT messages; everything else stays queued.
  while (PeekMessageA(&leftover, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  // The handles are nulled so that ResetProgressBars and StepProgressBars return early after
  // close; the font is deleted only once its label is gone.
  mainWindow = statusLabel = mainBar = activityBar = nullptr;
  if (statusFont) DeleteObject(statusFont);
  statusFont = nullptr;
  UnregisterClassA(registeredClass.c_str(), GetModuleHandleA(nullptr));
  // The routes are cleared so that no later message can call back into the caller.
  routes = MainWindowRoutes{};
}

HWND MainWindow() { return mainWindow; }
HWND StatusLabel() { return statusLabel; }

void ShowActivityBarControl() {
  if (activityBar) ShowWindow(activityBar, SW_SHOW);
}

void SetStatusText(const std::string& text) {
  if (statusLabel) SetWindowTextA(statusLabel, text.c_str());
}

void ResetProgressBars(std::int64_t maximum, std::int64_t position, std::int64_t step) {
  if (!mainBar) return;
  RECT client{};
  GetClientRect(mainBar, &client);
  // Values are clamped to 0..INT32_MAX for the 32-bit progress messages: a maximum of
  // 5,000,000,000 becomes 2147483647, and a negative step becomes 0. The width is the bar's client
  // width, used for the pixel test.
  ResetBar(mainBarPosition, Clamp64(maximum, 0, INT32_MAX), Clamp64(position, 0, INT32_MAX),
           Clamp64(step, 0, INT32_MAX), client.right - client.left);
  // The 32-bit range message, so that counts above 65535 show right.
  SendMessageA(mainBar, PBM_SETRANGE32, 0, static_cast<LPARAM>(mainBarPosition.maximum));
  SendMessageA(mainBar, PBM_SETPOS, static_cast<WPARAM>(mainBarPosition.position), 0);
  SendMessageA(mainBar, PBM_SETSTEP, static_cast<WPARAM>(mainBarPosition.step), 0);
  // The activity bar restarts at 0 with range 0..5 and step 1 on every reset.
  activityPosition = 0;
  SendMessageA(activityBar, PBM_SETRANGE32, 0, ActivityBarMaximum);
  SendMessageA(activityBar, PBM_SETPOS, 0, 0);
  SendMessageA(activityBar, PBM_SETSTEP, 1, 0);
}

// A step moves the bars' positions; a bar is told only when its fill visibly moves
// (the main bar) or when it is shown at all (the activity bar), since under Wine
// each redraw is a round trip to the server, two per extracted file.
void StepProgressBars() {
  if (!mainBar) return;
  // Example: maximum 10000 on a 392-pixel bar moves a pixel only about every 26 positions, so most
  // steps send nothing.
  if (StepBar(mainBarPosition))
    SendMessageA(mainBar, PBM_SETPOS, static_cast<WPARAM>(mainBarPosition.position), 0);
  // At 5 the next step wraps to 0; the position advances even while the bar is hidden.
  activityPosition = activityPosition >= ActivityBarMaximum ? 0 : activityPosition + 1;
  if (IsWindowVisible(activityBar)) SendMessageA(activityBar, PBM_SETPOS, activityPosition, 0);
}

}  // namespace kv
