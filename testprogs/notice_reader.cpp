// Pretends to be the user in front of the agent's notice window: records what it shows, then closes it.
//
// notice_reader.exe "OUTFILE" [HOLD_MS] [TIMEOUT_MS]
//   Waits (up to TIMEOUT_MS, default 60000) for a visible top-level window of class
//   "KRichEditBox" and appends to OUTFILE:
//     CAPTION|<window caption>
//     SIZE|<outer width>|<outer height>
//     CHILD|<class>|<text>          one line per child window (line breaks as "\n")
//     SHOWN                         when all of it is written
//   then keeps the window open HOLD_MS (default 0), asks it to close (WM_CLOSE), and
//   appends CLOSED once it is gone. Without a window it appends TIMEOUT and ends with 1.
#include <windows.h>

#include <string>

#include "system/files_win.h"
#include "system/switches.h"
#include "system/text.h"
#include "system/utils_win.h"

namespace {

std::string g_out;

void Append(const std::string& line) { kv::AppendToFile(g_out, line + "\r\n"); }

std::string TextOf(HWND window) {
  const int length = static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const int got = static_cast<int>(
      SendMessageA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0])));
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  std::string flat;
  for (char ch : text) {
    if (ch == '\n') flat += "\\n";
    else if (ch == '\r') flat += "\\n";
    else flat += ch;
  }
  return flat;
}

BOOL CALLBACK RecordChild(HWND child, LPARAM) {
  char className[64] = {};
  GetClassNameA(child, className, sizeof className);
  Append(std::string("CHILD|") + className + "|" + TextOf(child));
  return TRUE;
}

HWND FindNotice() {
  HWND window = FindWindowA("KRichEditBox", nullptr);
  return window && IsWindowVisible(window) ? window : nullptr;
}

std::string Word(std::string& rest) {
  rest = kv::Trim(rest);
  std::string word;
  if (!rest.empty() && rest[0] == '"') {
    const std::size_t end = rest.find('"', 1);
    word = rest.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    rest = end == std::string::npos ? "" : rest.substr(end + 1);
  } else {
    const std::size_t space = rest.find(' ');
    word = rest.substr(0, space);
    rest = space == std::string::npos ? "" : rest.substr(space);
  }
  return word;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  std::string rest = kv::CommandTail();
  g_out = Word(rest);
  std::int64_t holdMs = 0, timeoutMs = 60000;
  kv::TextToInt64(Word(rest), holdMs);
  kv::TextToInt64(Word(rest), timeoutMs);

  HWND notice = nullptr;
  for (std::int64_t waited = 0; !(notice = FindNotice()); waited += 50) {
    if (waited >= timeoutMs) {
      Append("TIMEOUT");
      return 1;
    }
    Sleep(50);
  }
  Sleep(500);  // let the window fill its control
  RECT outer = {};
  GetWindowRect(notice, &outer);
  Append("CAPTION|" + TextOf(notice));
  Append("SIZE|" + std::to_string(outer.right - outer.left) + "|" +
         std::to_string(outer.bottom - outer.top));
  EnumChildWindows(notice, RecordChild, 0);
  Append("SHOWN");
  Sleep(static_cast<DWORD>(holdMs));
  PostMessageA(notice, WM_CLOSE, 0, 0);
  for (int i = 0; i < 200 && IsWindow(notice); ++i) Sleep(50);
  Append(IsWindow(notice) ? "STILL OPEN" : "CLOSED");
  return 0;
}
