/*
 * Creates the stub's hidden main window, runs its message loop and tears it down again. The window
 * procedure sends each timer tick to the update agent or to the setup job, turns close requests
 * into a download abort and answers the controller's agent messages. The module-level handles, the
 * font and the destroyed flag are shared by the procedure, the progress setters and WinMain.
 * WinMain registers the class and creates the window, where WM_CREATE builds the controls and
 * starts the timer. It then loops until quit or destruction and undoes everything in a fixed
 * order, so that WinMain can run again.
 */
#include "startup/main_window_win.h"

#include <commctrl.h>

#include "agent/cycle_state.h"
#include "agent/http_win.h"
#include "agent/temp_folders_win.h"
#include "agent/transfer_state.h"
#include "agent/update_cycle_win.h"
#include "package/setup_run_win.h"
#include "startup/agent_messages.h"
#include "startup/stub_win.h"
#include "system/files_win.h"
#include "system/process_win.h"
#include "system/sysinfo_win.h"
#include "system/utils_win.h"
#include "ui/debug_channel.h"
#include "ui/language.h"
#include "ui/log.h"
#include "ui/msgbox_win.h"

namespace kv {
namespace {

constexpr UINT MainTimerMs = 1000;
// StepProgressBars wraps the activity bar back to 0 once it reaches this value, so it cycles
// 0,1,...,5,0.
constexpr int ActivityBarMaximum = 5;

HWND mainWindow = nullptr;
HWND statusLabel = nullptr;
HWND mainBar = nullptr;
HWND activityBar = nullptr;
// Created in CreateControls and deleted by WinMain after the loop.
HFONT statusFont = nullptr;
// Set by DestroyMainWindow and tested by RunMessageLoop, so the loop ends even without reading a
// quit message.
bool destroyed = false;

// Turns position and size into edges: Rect(70, 38, 392, 13) is {70, 38, 462, 51}.
RECT Rect(int x, int y, int width, int height) { return RECT{x, y, x + width, y + height}; }

HWND CreateControl(HWND parent, const char* className, DWORD style, const RECT& rect) {
  return CreateWindowExA(0, className, "", WS_CHILD | style, rect.left, rect.top,
                         rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

int LanguageCharset() { return OwnFileInfo().GetLangCharset(); }
std::string MainCaption() { return OwnFileInfo().GetLangString("s0", DefaultLangText("s0")); }

// The activity bar is created without WS_VISIBLE and stays hidden until ShowActivityBarControl;
// the timer starts here, so ticks arrive only once the loop runs.
void CreateControls(HWND window) {
  int charset = LanguageCharset();
  statusLabel = CreateControl(window, "Static", WS_VISIBLE, StatusLabelRect(charset));
  mainBar = CreateControl(window, PROGRESS_CLASSA, WS_VISIBLE, MainBarRect());
  activityBar = CreateControl(window, PROGRESS_CLASSA, 0, ActivityBarRect(charset));
  SetTimer(window, MainTimerId, MainTimerMs, nullptr);
  // A negative height asks GDI for that character height.
  statusFont = CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, "Tahoma");
  // If either creation failed, the label keeps the system font.
  if (statusLabel && statusFont)
    SendMessageA(statusLabel, WM_SETFONT, reinterpret_cast<WPARAM>(statusFont), FALSE);
}

void Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  // The class has no background brush, so the whole client area is filled here.
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  if (HICON icon = LoadIconA(GetModuleHandleA(nullptr), "MainIcon")) DrawIcon(dc, 18, 20, icon);
  EndPaint(window, &paint);
}

// A setup stub runs its whole job in the first tick (SetupJob stops the timer), an
// agent one step of its update cycle per tick.
void TimerTick() {
  if (ThisIs_AutoUpdateProg()) {
    AutoUpdateTimerTick();
  } else {
    SetupJob();
  }
}

// The first close request cancels a running transfer; the second closes.
bool CloseMainWindow() {
  WriteLog(".. CloseMainWindow() - Start");
  // If anything else has already set the abort flag, the first close request closes at once.
  if (DownloadAbort()) return true;
  SetDownloadAbort(true);
  WriteLog(".. CloseMainWindow() - End");
  return false;
}

void DestroyMainWindow() {
  WriteLog(".. DestroyMainWindow() - Start");
  // Raised here too, so a transfer still running stops when the window goes without a close
  // request.
  SetDownloadAbort(true);
  // A running setup job still uses the folder; it removes it itself when it ends.
  if (!SetupJobRunning()) RemoveSetupTempFolder();
  PostQuitMessage(0);
  destroyed = true;
  WriteLog(".. DestroyMainWindow() - End");
}

// wParam carries the controller's window and lParam its message id; SetController comes first so
// both notifications reach the new controller.
void RegisterController(HWND window, WPARAM controller, LPARAM message) {
  SetController(reinterpret_cast<HWND>(controller), static_cast<UINT>(message));
  NotifyController(EventWindowHandle, reinterpret_cast<LPARAM>(window));
  NotifyController(EventAgentMessage, wm_AgentMsg);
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
      TimerTick();
      break;
    case WM_CLOSE:
      // Returning 0 swallows the close; break lets DefWindowProc destroy the window.
      if (!CloseMainWindow()) return 0;
      break;
    case WM_DESTROY:
    case WM_QUIT:
      DestroyMainWindow();
      break;
    case wm_ShutDown:
      SetQuitCountdown(static_cast<std::int32_t>(wParam));
      break;
    case wm_LocalMsg:
      RegisterController(window, wParam, lParam);
      break;
    case wm_AgentMsg:
      // The value travels as 32 bits; the result goes back sign-extended.
      return static_cast<LRESULT>(AnswerControllerQuery(static_cast<std::uint32_t>(wParam),
                                                        static_cast<std::int32_t>(lParam)));
    default:
      // The non-zero test keeps an id of 0 from matching WM_NULL.
      if (message != 0 && message == AutoPlayCancelMsg()) return 1;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterMainClass(const std::string& className) {
  // Zero-initialised, so hbrBackground is null and Paint draws the background.
  WNDCLASSA windowClass = {};
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hIcon = LoadIconA(windowClass.hInstance, "MainIcon");
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.lpszClassName = className.c_str();
  return RegisterClassA(&windowClass) != 0;
}

void RunMessageLoop() {
  MSG message;
  // GetMessage returns -1 on error, so only results above 0 keep the loop going.
  while (!destroyed && GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

}  // namespace

bool IsRightToLeftCharset(int charset) { return charset == 177 || charset == 178; }
// Right to left puts the label at 122..462 instead of 70..410, leaving room on the left for the
// activity bar.
RECT StatusLabelRect(int charset) { return Rect(IsRightToLeftCharset(charset) ? 122 : 70, 20, 340, 18); }
RECT MainBarRect() { return Rect(70, 38, 392, 13); }
// The activity bar sits at 416..462 left to right and at 70..116 right to left, the opposite side
// from the label.
RECT ActivityBarRect(int charset) { return Rect(IsRightToLeftCharset(charset) ? 70 : 416, 20, 46, 13); }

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
  // The 32-bit range message, so that counts above 65535 show right.
  SendMessageA(mainBar, PBM_SETRANGE32, 0, static_cast<LPARAM>(Clamp64(maximum, 0, INT32_MAX)));
  SendMessageA(mainBar, PBM_SETPOS, static_cast<WPARAM>(Clamp64(position, 0, INT32_MAX)), 0);
  SendMessageA(mainBar, PBM_SETSTEP, static_cast<WPARAM>(Clamp64(step, 0, INT32_MAX)), 0);
  SendMessageA(activityBar, PBM_SETRANGE32, 0, ActivityBarMaximum);
  SendMessageA(activityBar, PBM_SETPOS, 0, 0);
  SendMessageA(activityBar, PBM_SETSTEP, 1, 0);
}

void StepProgressBars() {
  if (!mainBar) return;
  SendMessageA(mainBar, PBM_STEPIT, 0, 0);
  LRESULT position = SendMessageA(activityBar, PBM_GETPOS, 0, 0);
  // Once the position reaches ActivityBarMaximum it goes back to 0; otherwise it moves up by one.
  SendMessageA(activityBar, PBM_SETPOS, position >= ActivityBarMaximum ? 0 : position + 1, 0);
}

void WinMain() {
  // /SleepX=30 stores -30 as the agent's timer count; without the switch the default -1 leaves the
  // count untouched, while /SleepX=0 stores 0.
  std::int64_t sleep = ParamInt("/SleepX=", -1);
  if (sleep >= 0) SetAutoUpdateTimerCount(-sleep);

  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  const std::string className = MainClassName();
  if (!RegisterMainClass(className)) DebugTrace(" ==== WinMain: RegisterClass failed");

  POINT origin = CenterInWorkArea(MainWindowWidth, MainWindowHeight);
  // Reset so that a second call to WinMain runs its loop again.
  destroyed = false;
  mainWindow = CreateWindowExA(0, className.c_str(), MainCaption().c_str(),
                               WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, origin.x, origin.y,
                               MainWindowWidth, MainWindowHeight, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  const TGFileInfo& info = OwnFileInfo();
  SetMsgBoxFont(info.GetLangFontName(), info.GetLangFontSize(), info.GetLangCharset());
  if (mainWindow) {
    // The window stays hidden; the roles decide what the user sees.
    ShowWindow(mainWindow, SW_HIDE);
    RunMessageLoop();
  }

  // The window may already be gone after a close, so the timer is only stopped while it still
  // exists.
  if (mainWindow && IsWindow(mainWindow)) KillTimer(mainWindow, MainTimerId);
  SetDownloadAbort(true);
  ReleaseWinINet();
  NotifyController(EventLoopEnded, 0);
  if (mainWindow && IsWindow(mainWindow)) DestroyWindow(mainWindow);
  // Destroying posts a quit of its own; the loop has ended already, and a quit
  // left in the queue would end the next modal loop at once.
  MSG leftover;
  while (PeekMessageA(&leftover, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  // With the handles cleared, MainWindow and StatusLabel return null and the progress and status
  // setters do nothing.
  mainWindow = statusLabel = mainBar = activityBar = nullptr;
  // Deleted only after the label that used it has been destroyed.
  if (statusFont) DeleteObject(statusFont);
  statusFont = nullptr;
  // Unregistered so that a later WinMain can register the same class name again.
  UnregisterClassA(className.c_str(), GetModuleHandleA(nullptr));
}

}  // namespace kv
