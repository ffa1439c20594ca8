// Pretends to be a developer's debug viewer: a window of class ".KDebug." that
// receives ".K_DebugMsg." pieces and records each one in a file.
//   debug_viewer.exe OUTFILE [SECONDS]
// Each piece is recorded as "<level> <length>\n" followed by its bytes and "\n".
// OUTFILE.ready is created once the window exists; the viewer ends when
// OUTFILE.stop appears, on WM_CLOSE, or after SECONDS (default 60).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string outFile;
UINT debugMsgId = 0;
HWND textBox = nullptr;
DWORD startTick = 0;
DWORD lifetimeMs = 60000;

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Record(WPARAM level, ATOM atom) {
  char text[512] = "";
  UINT length = atom ? GlobalGetAtomNameA(atom, text, sizeof text) : 0;
  if (FILE* file = std::fopen(outFile.c_str(), "ab")) {
    std::fprintf(file, "%u %u\n", static_cast<unsigned>(level), length);
    std::fwrite(text, 1, length, file);
    std::fputc('\n', file);
    std::fclose(file);
  }
  if (textBox) {
    int end = GetWindowTextLengthA(textBox);
    SendMessageA(textBox, EM_SETSEL, end, end);
    SendMessageA(textBox, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
  }
}

LRESULT CALLBACK ViewerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == debugMsgId && debugMsgId != 0) {
    Record(wParam, static_cast<ATOM>(lParam));
    return 0;
  }
  switch (message) {
    case WM_TIMER:
      if (FileExists(outFile + ".stop") || GetTickCount() - startTick >= lifetimeMs)
        DestroyWindow(window);
      return 0;
    case WM_SIZE:
      if (textBox) MoveWindow(textBox, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (__argc < 2) return 2;
  outFile = __argv[1];
  if (__argc > 2) lifetimeMs = static_cast<DWORD>(std::atoi(__argv[2])) * 1000;
  startTick = GetTickCount();
  debugMsgId = RegisterWindowMessageA(".K_DebugMsg.");

  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = ViewerProc;
  windowClass.hInstance = instance;
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = ".KDebug.";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, ".KDebug.", "Kavrin debug viewer", WS_OVERLAPPEDWINDOW,
                                20, 20, 700, 300, nullptr, nullptr, instance, nullptr);
  textBox = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE |
                            ES_READONLY | ES_AUTOVSCROLL, 0, 0, 700, 300, window, nullptr,
                            instance, nullptr);
  ShowWindow(window, SW_SHOWNOACTIVATE);
  SetTimer(window, 1, 100, nullptr);
  if (FILE* ready = std::fopen((outFile + ".ready").c_str(), "wb")) std::fclose(ready);

  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
