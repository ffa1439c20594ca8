#include "startup/main_window_win.h"

#include "startup/stub_win.h"
#include "ui/debug_channel.h"
#include "ui/log.h"

namespace kv {
namespace {

constexpr UINT_PTR MainTimerId = 1;
constexpr UINT MainTimerMs = 1000;
HWND mainWindow = nullptr;

// A setup stub does its whole job in the first tick; the jobs of the roles are
// not part of this build yet, so the first tick ends the run.
void FirstTick(HWND window) {
  KillTimer(window, MainTimerId);
  WriteLog("first tick: no job for this role in this build");
  PostQuitMessage(0);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      if (wParam == MainTimerId) FirstTick(window);
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

HWND MainWindow() { return mainWindow; }

void WinMain() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  const std::string className = MainClassName();
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = className.c_str();
  if (!RegisterClassA(&windowClass)) {
    DebugTrace(" ==== WinMain: RegisterClass failed");
    return;
  }
  mainWindow = CreateWindowExA(0, className.c_str(), "", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                               CW_USEDEFAULT, CW_USEDEFAULT, 400, 150, nullptr, nullptr, instance,
                               nullptr);
  if (mainWindow) {
    SetTimer(mainWindow, MainTimerId, MainTimerMs, nullptr);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    if (IsWindow(mainWindow)) DestroyWindow(mainWindow);
    mainWindow = nullptr;
  }
  UnregisterClassA(className.c_str(), instance);
}

}  // namespace kv
