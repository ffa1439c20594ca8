// Pretends to be a setup that asks its user something: shows one message box (a yes/no question, an error or a right-to-left question) that closes itself after a few seconds.
#include <windows.h>

#include <string>

#include "system/text.h"
#include "system/utils_win.h"
#include "ui/language.h"
#include "ui/msgbox_win.h"

namespace {

constexpr DWORD kShownMs = 6000;

int ShowQuestion() {
  const std::string text = kv::ReplaceAll(kv::DefaultLangText("s11"), "<SIZE>", "12.5", false);
  return kv::ShowMessageBox(kv::OwnerCode(1), text, "Confirm", kv::StandardButtons, 0,
                            MB_ICONQUESTION | MB_YESNO, kShownMs);
}

int ShowErrorBox() {
  return kv::ShowMessageBox(kv::OwnerCode(0), kv::DefaultLangText("s7"), "Error", kv::StandardButtons,
                            0, MB_ICONHAND, kShownMs);
}

// Hebrew in code page 1255: a heading, then "Continue with the installation?".
int ShowRightToLeft() {
  kv::SetMsgBoxFont("Tahoma", 8, 177);
  const std::string heading = "\xE4\xF7\xE1\xF6\xE9\xED\x20\xE9\xE7\xE5\xEC\xF6\xE5\x20\xEC\xEB\xE5\xF0\xEF\x20\xE4\xE6\xEE\xF0\xE9\x2E";
  const std::string question = "\xE4\xE0\xED\x20\xEC\xE4\xEE\xF9\xE9\xEA\x20\xE1\xE4\xFA\xF7\xF0\xE4\x3F";
  return kv::ShowMessageBox(kv::OwnerCode(1), "<b>" + heading + "</b><P><P>" + question, "Setup",
                            kv::StandardButtons, 177, MB_ICONQUESTION | MB_YESNO, kShownMs);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  const std::string kind = commandLine ? commandLine : "";
  if (kind.find("error") != std::string::npos) return ShowErrorBox();
  if (kind.find("rtl") != std::string::npos) return ShowRightToLeft();
  return ShowQuestion();
}
