// Pretends to be the user clicking the close box of a running program's window, once or several times.
//
// send_close.exe [/ANY] "OUTFILE" COUNT DELAY_MS CLASSNAME
//   Waits (up to 60 s) for a visible top-level window (with /ANY: a hidden one too, such
//   as an update agent's) whose class is CLASSNAME (the rest
//   of the command line, compared without regard to case), waits DELAY_MS more, then
//   sends WM_CLOSE COUNT times, 500 ms apart. OUTFILE gets "SHOWN" when the window was
//   found ("TIMEOUT" when not), and after each close "CLOSE n alive" or "CLOSE n gone"
//   as the window is 500 ms after it.
#include <windows.h>

#include <cstdint>
#include <string>

#include "system/files_win.h"
#include "system/switches.h"
#include "system/text.h"
#include "system/utils_win.h"

namespace {

void Append(const std::string& path, const std::string& line) {
  kv::AppendToFile(path, line + "\r\n");
}

struct WindowSearch {
  std::string className;
  bool hiddenToo = false;
  HWND found = nullptr;
};

BOOL CALLBACK MatchClass(HWND window, LPARAM param) {
  auto& search = *reinterpret_cast<WindowSearch*>(param);
  char className[512] = {};
  GetClassNameA(window, className, sizeof className);
  if (lstrcmpiA(className, search.className.c_str()) == 0 &&
      (search.hiddenToo || IsWindowVisible(window))) {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

HWND FindWindowOfClass(const std::string& className, bool hiddenToo) {
  WindowSearch search;
  search.className = className;
  search.hiddenToo = hiddenToo;
  EnumWindows(MatchClass, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The next space-separated word of text from pos on; pos moves past it.
std::string NextWord(const std::string& text, std::size_t& pos) {
  pos = text.find_first_not_of(' ', pos);
  if (pos == std::string::npos) {
    pos = text.size();
    return "";
  }
  std::size_t end;
  std::string word;
  if (text[pos] == '"') {
    end = text.find('"', pos + 1);
    word = text.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
    end = end == std::string::npos ? text.size() : end + 1;
  } else {
    end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    word = text.substr(pos, end - pos);
  }
  pos = end;
  return word;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::string tail = kv::CommandTail();
  std::size_t pos = 0;
  std::string outFile = NextWord(tail, pos);
  const bool hiddenToo = outFile == "/ANY";
  if (hiddenToo) outFile = NextWord(tail, pos);
  std::int64_t count = 1, delayMs = 0;
  kv::TextToInt64(NextWord(tail, pos), count);
  kv::TextToInt64(NextWord(tail, pos), delayMs);
  std::string className = kv::Trim(tail.substr(pos));
  if (className.size() >= 2 && className.front() == '"' && className.back() == '"')
    className = className.substr(1, className.size() - 2);

  HWND window = nullptr;
  for (DWORD waited = 0; !(window = FindWindowOfClass(className, hiddenToo)); waited += 20) {
    if (waited >= 60000) {
      Append(outFile, "TIMEOUT");
      return 1;
    }
    Sleep(20);
  }
  Append(outFile, "SHOWN");
  Sleep(static_cast<DWORD>(delayMs));
  for (std::int64_t n = 1; n <= count; ++n) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(window, WM_CLOSE, 0, 0, SMTO_NORMAL, 10000, &ignored);
    Sleep(500);
    Append(outFile, "CLOSE " + std::to_string(n) + (IsWindow(window) ? " alive" : " gone"));
  }
  return 0;
}
