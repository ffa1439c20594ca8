// Pretends to be the user in front of the stub's message boxes: records each box's caption and text, then answers it.
//
// box_answer.exe "OUTFILE" ANSWERS [TIMEOUT_MS [READ_MS]]
//   ANSWERS   comma-separated answers, one per box, in order: ok, cancel, yes, no
//   READ_MS   how long each box stays before it is answered (default 300), as long as
//             a user needs to read it or a screenshot to catch it
//   OUTFILE   one line per box: "BOX|caption|text" (text with line breaks as "\n")
// Boxes are the top-level windows of class "KMsgBox" (the stub's marked-up box) or
// "#32770" (the system's box). The program ends after the last answer, or after
// TIMEOUT_MS (default 60000) without a box, writing "TIMEOUT" then.
#include <windows.h>

#include <string>
#include <vector>

#include "system/files_win.h"
#include "system/switches.h"
#include "system/utils_win.h"

namespace {

void Append(const std::string& path, const std::string& line) {
  kv::AppendToFile(path, line + "\r\n");
}

std::string TextOf(HWND window) {
  const int length = static_cast<int>(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0));
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  SendMessageA(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
  text.resize(static_cast<std::size_t>(length));
  std::string flat;
  for (char ch : text) {
    if (ch == '\n') flat += "\\n";
    else if (ch != '\r') flat += ch;
  }
  return flat;
}

BOOL CALLBACK CollectText(HWND child, LPARAM param) {
  char className[64] = {};
  GetClassNameA(child, className, sizeof className);
  if (lstrcmpiA(className, "Button") == 0) return TRUE;
  const std::string text = TextOf(child);
  if (!text.empty()) {
    std::string& all = *reinterpret_cast<std::string*>(param);
    if (!all.empty()) all += "\\n";
    all += text;
  }
  return TRUE;
}

HWND FindBox() {
  const char* classes[] = {"KMsgBox", "#32770"};
  for (const char* name : classes) {
    HWND box = FindWindowA(name, nullptr);
    if (box && IsWindowVisible(box)) return box;
  }
  return nullptr;
}

WPARAM AnswerId(const std::string& answer);

struct ButtonSearch {
  std::string caption;  // upper case, without "&"
  HWND found = nullptr;
};

BOOL CALLBACK FindButton(HWND child, LPARAM param) {
  auto& search = *reinterpret_cast<ButtonSearch*>(param);
  char className[64] = {};
  GetClassNameA(child, className, sizeof className);
  if (lstrcmpiA(className, "Button") != 0) return TRUE;
  std::string text;
  for (char ch : TextOf(child)) {
    if (ch != '&') text += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
  }
  if (text == search.caption) {
    search.found = child;
    return FALSE;
  }
  return TRUE;
}

// Clicks the button whose caption is the answer (the stub's box acts on its own
// buttons' clicks); the system's box also takes the command id.
void Answer(HWND box, const std::string& answer) {
  ButtonSearch search;
  for (char ch : answer) search.caption += static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
  EnumChildWindows(box, FindButton, reinterpret_cast<LPARAM>(&search));
  if (search.found) {
    PostMessageA(search.found, BM_CLICK, 0, 0);
  } else {
    PostMessageA(box, WM_COMMAND, AnswerId(answer), 0);
  }
}

WPARAM AnswerId(const std::string& answer) {
  if (answer == "cancel") return IDCANCEL;
  if (answer == "yes") return IDYES;
  if (answer == "no") return IDNO;
  return IDOK;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::string tail = kv::CommandTail();
  // Arguments: "OUTFILE" ANSWERS [TIMEOUT [READ_MS]]
  std::string outFile, rest;
  if (!tail.empty() && tail[0] == '"') {
    const std::size_t end = tail.find('"', 1);
    outFile = tail.substr(1, end - 1);
    rest = end == std::string::npos ? "" : tail.substr(end + 1);
  } else {
    outFile = tail.substr(0, tail.find(' '));
    rest = tail.find(' ') == std::string::npos ? "" : tail.substr(tail.find(' '));
  }
  rest = kv::Trim(rest);
  const std::string answersText = rest.substr(0, rest.find(' '));
  long long timeoutMs = 60000, readMs = 300;
  if (rest.find(' ') != std::string::npos) {
    const std::string numbers = kv::Trim(rest.substr(rest.find(' ')));
    kv::TextToInt64(numbers.substr(0, numbers.find(' ')), timeoutMs);
    if (numbers.find(' ') != std::string::npos)
      kv::TextToInt64(kv::Trim(numbers.substr(numbers.find(' '))), readMs);
  }
  std::vector<std::string> answers;
  for (std::size_t pos = 0; pos <= answersText.size();) {
    const std::size_t comma = answersText.find(',', pos);
    answers.push_back(answersText.substr(pos, comma == std::string::npos ? std::string::npos
                                                                          : comma - pos));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }

  for (const std::string& answer : answers) {
    HWND box = nullptr;
    for (DWORD waited = 0; !(box = FindBox()); waited += 50) {
      if (waited >= static_cast<DWORD>(timeoutMs)) {
        Append(outFile, "TIMEOUT");
        return 1;
      }
      Sleep(50);
    }
    Sleep(static_cast<DWORD>(readMs));  // at least long enough for the box to build its text
    // A slow box (the i686 stub under emulation) may still be filling its text.
    std::string text;
    for (int tries = 0; tries < 100 && text.empty(); ++tries) {
      if (tries > 0) Sleep(50);
      EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&text));
    }
    Append(outFile, "BOX|" + TextOf(box) + "|" + text);
    Answer(box, answer);
    for (int i = 0; i < 100 && IsWindow(box) && IsWindowVisible(box); ++i) Sleep(50);
  }
  return 0;
}
