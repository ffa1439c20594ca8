// Pretends to be a setup or an agent showing one window for a few seconds: a message box (yes/no question, error, right-to-left question), the agent's notice window or the main window with its progress bars part-way.
#include <windows.h>

#include <string>

#include "startup/window_dispatch_win.h"
#include "system/text.h"
#include "system/utils_win.h"
#include "ui/inform_dlg_win.h"
#include "ui/language.h"
#include "ui/main_window_win.h"
#include "ui/message_boxes_win.h"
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

// A short release notice in rich text, with the agent's caption, button and size.
constexpr char kNoticeRtf[] =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Verdana;}}"
    "{\\colortbl;\\red0\\green78\\blue152;}"
    "\\f0\\fs18{\\cf1\\b\\fs26 Kavrin Demo 2.0 is out\\par}\\par "
    "The new release brings:\\par "
    "\\tab - setups that start twice as fast\\par "
    "\\tab - resumed downloads after a lost connection\\par "
    "\\tab - right-to-left texts for Hebrew and Arabic\\par\\par "
    "Press {\\b Download} to open the release page.\\par}";

void CALLBACK CloseNotice(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  if (HWND notice = FindWindowA("KRichEditBox", nullptr)) PostMessageA(notice, WM_CLOSE, 0, 0);
}

int ShowNotice() {
  SetTimer(nullptr, 0, kShownMs, CloseNotice);
  return kv::ShowInformNotice(nullptr, "New Version", "Download", kNoticeRtf,
                              "https://www.example.com/kavrin-demo/2.0", 360, 360, false, "Tahoma", 8,
                              0)
             ? 0
             : 1;
}

// This program carries no package: stop the main window's timer before its first tick
// would start a setup job, then show the window with both bars part-way.
void CALLBACK FillMainWindow(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  HWND window = kv::MainWindow();
  if (!window) return;
  KillTimer(window, kv::MainTimerId);
  kv::SetStatusText(kv::DefaultLangText("s1"));
  kv::ShowActivityBarControl();
  kv::ResetProgressBars(100, 55, 1);
  for (int i = 0; i < 3; ++i) kv::StepProgressBars();
  ShowWindow(window, SW_SHOW);
}

void CALLBACK EndMainWindow(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  if (HWND window = kv::MainWindow()) DestroyWindow(window);
}

int ShowMainWindow() {
  SetTimer(nullptr, 0, 100, FillMainWindow);
  SetTimer(nullptr, 0, kShownMs, EndMainWindow);
  kv::WinMain();
  return 0;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  const std::string kind = commandLine ? commandLine : "";
  if (kind.find("error") != std::string::npos) return ShowErrorBox();
  if (kind.find("rtl") != std::string::npos) return ShowRightToLeft();
  if (kind.find("notice") != std::string::npos) return ShowNotice();
  if (kind.find("mainwindow") != std::string::npos) return ShowMainWindow();
  return ShowQuestion();
}
