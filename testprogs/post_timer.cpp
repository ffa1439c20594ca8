// Pretends to be another program that posts timer messages to a running stub's window
// while it works, the stub's own timer id among them.
//
// post_timer.exe "OUTFILE" DELAY_MS CLASSNAME
//   Waits (up to 60 s) for a visible top-level window whose class is CLASSNAME (the rest
//   of the command line, case ignored), waits DELAY_MS more, then posts WM_TIMER with
//   timer ids 1 and 2, five times each, 100 ms apart. OUTFILE gets "SHOWN" when the
//   window was found ("TIMEOUT" when not), then "POSTED n" with the count that the
//   window's queue accepted.
#include <windows.h>

#include <cstdint>
#include <string>

#include "system/files_win.h"
#include "system/switches.h"
#include "system/text.h"
#include "system/utils_win.h"

namespace {

struct WindowSearch {
  std::string className;
  HWND found = nullptr;
};

BOOL CALLBACK MatchClass(HWND window, LPARAM param) {
  auto& search = *reinterpret_cast<WindowSearch*>(param);
  char className[512] = {};
  GetClassNameA(window, className, sizeof className);
  if (lstrcmpiA(className, search.className.c_str()) == 0 && IsWindowVisible(window)) {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::string tail = kv::CommandTail();
  // OUTFILE (in quotes when it holds blanks) DELAY_MS CLASSNAME
  const bool quoted = !tail.empty() && tail[0] == '"';
  const std::size_t end = quoted ? tail.find('"', 1) : tail.find(' ');
  if (tail.empty() || end == std::string::npos) return 2;
  const std::string outFile = quoted ? tail.substr(1, end - 1) : tail.substr(0, end);
  const std::string rest = kv::Trim(tail.substr(end + 1));
  const std::size_t blank = rest.find(' ');
  std::int64_t delayMs = 0;
  kv::TextToInt64(rest.substr(0, blank), delayMs);
  WindowSearch search;
  search.className = blank == std::string::npos ? "" : kv::Trim(rest.substr(blank + 1));

  for (DWORD waited = 0; EnumWindows(MatchClass, reinterpret_cast<LPARAM>(&search)), !search.found;
       waited += 20) {
    if (waited >= 60000) {
      kv::AppendToFile(outFile, "TIMEOUT\r\n");
      return 1;
    }
    Sleep(20);
  }
  kv::AppendToFile(outFile, "SHOWN\r\n");
  Sleep(static_cast<DWORD>(delayMs));
  int posted = 0;
  for (int round = 0; round < 5; ++round) {
    for (WPARAM id : {WPARAM(1), WPARAM(2)})
      if (PostMessageA(search.found, WM_TIMER, id, 0)) ++posted;
    Sleep(100);
  }
  kv::AppendToFile(outFile, "POSTED " + std::to_string(posted) + "\r\n");
  return 0;
}
