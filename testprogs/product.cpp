// Pretends to be the installed product (or a running X_ agent copy): one main window that
// obeys, half-obeys or ignores the requests to end, and records what it receives.
//
// Switches (all optional):
//   /MODE=close     WM_CLOSE ends the program (the default)
//   /MODE=quit      WM_CLOSE is ignored; a WM_QUIT in the queue ends the program
//   /MODE=stubborn  WM_CLOSE and WM_QUIT are both ignored: only termination ends it
//   /TITLE="text"   caption of the main window (default "Kavrin Test Product")
//   /NOTITLE        the main window has no caption
//   /HIDDEN         the main window is never shown
//   /CLASS="name"   class of the main window (default "KavrinTestProduct")
//   /BOX            adds a visible, titled, unowned window "Question" of class "KavrinTestBox"
//                   that records nothing, as a question box beside a hidden main window
//   /EXTRA          adds a hidden top-level window of class "KavrinTestExtra", titled "Extra"
//   /OWNED=n        adds n visible windows of class "KavrinTestOwned" titled "Owned 1".."Owned n",
//                   each owned by the one before (the first by the main window)
//   /NOIME          the thread gets no IME window (ImmDisableIME), so that only the windows
//                   asked for belong to the process
//   /EXIT=n         exit code when the program ends (default 0)
//   /LOG="path"     appends one line per event: "READY" once the windows exist, then
//                   "<message> <wParam> <lParam>" (decimal) for WM_CLOSE, WM_QUIT and every
//                   message from WM_USER on, and "END" when the program ends
// Class of the main window: "KavrinTestProduct" unless /CLASS= names another.
#include <windows.h>

#include <string>

#include "system/files_win.h"
#include "system/utils_win.h"

namespace {

std::string g_log;
std::string g_mode;

void Record(const std::string& line) {
  if (g_log.empty()) return;
  kv::AppendToFile(g_log, line + "\r\n");
}

void RecordMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  Record(std::to_string(message) + " " + std::to_string(static_cast<unsigned long long>(wParam)) +
         " " + std::to_string(static_cast<long long>(lParam)));
}

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE || message >= WM_USER) RecordMessage(message, wParam, lParam);
  if (message == WM_CLOSE && g_mode != "close") return 0;
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWindow(const char* className, const std::string& title, HWND owner, bool visible) {
  HWND w = CreateWindowExA(0, className, title.c_str(), WS_OVERLAPPEDWINDOW, 40, 40, 320, 200,
                           owner, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (w != nullptr && visible) ShowWindow(w, SW_SHOWNOACTIVATE);
  return w;
}

void Register(const char* className, WNDPROC procedure = MainProc) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = procedure;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = className;
  RegisterClassA(&wc);
}

// The system gives every thread with windows a hidden "Default IME" window of its own
// unless the thread opts out before its first window.
void DisableIme() {
  using DisableFn = BOOL(WINAPI*)(DWORD);
  HMODULE imm = LoadLibraryA("imm32.dll");
  auto disable = imm ? reinterpret_cast<DisableFn>(GetProcAddress(imm, "ImmDisableIME")) : nullptr;
  if (disable != nullptr) disable(0);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  g_log = kv::ParamValue("/LOG=");
  g_mode = kv::UpperCase(kv::ParamValue("/MODE=")) == "QUIT"       ? "quit"
           : kv::UpperCase(kv::ParamValue("/MODE=")) == "STUBBORN" ? "stubborn"
                                                                    : "close";
  std::string title = kv::ParamPresent("/TITLE=") ? kv::ParamValue("/TITLE=") : "Kavrin Test Product";
  if (kv::ParamPresent("/NOTITLE")) title.clear();
  const int exitCode = static_cast<int>(kv::ParamInt("/EXIT=", 0));

  if (kv::ParamPresent("/NOIME")) DisableIme();
  const std::string mainClass =
      kv::ParamPresent("/CLASS=") ? kv::ParamValue("/CLASS=") : "KavrinTestProduct";
  Register(mainClass.c_str());
  Register("KavrinTestExtra");
  Register("KavrinTestOwned");
  Register("KavrinTestBox", DefWindowProcA);
  HWND main = MakeWindow(mainClass.c_str(), title, nullptr, !kv::ParamPresent("/HIDDEN"));
  if (kv::ParamPresent("/BOX")) MakeWindow("KavrinTestBox", "Question", nullptr, true);
  if (kv::ParamPresent("/EXTRA")) MakeWindow("KavrinTestExtra", "Extra", nullptr, false);
  HWND owner = main;
  const long long owned = kv::ParamInt("/OWNED=", 0);
  for (long long i = 1; i <= owned && owner != nullptr; ++i)
    owner = MakeWindow("KavrinTestOwned", "Owned " + std::to_string(i), owner, true);
  Record("READY");

  MSG msg;
  for (;;) {
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {  // WM_QUIT, whether posted to the window or to the thread
      RecordMessage(WM_QUIT, msg.wParam, msg.lParam);
      if (g_mode == "stubborn") continue;
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  Record("END");
  return exitCode;
}
