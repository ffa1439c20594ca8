#include "startup/window_dispatch_win.h"

#include <windows.h>

#include <cstdint>

#include "agent/agent_messages.h"
#include "agent/agent_state.h"
#include "agent/update_cycle_win.h"
#include "package/own_package_win.h"
#include "package/setup_job_win.h"
#include "package/temp_folders_win.h"
#include "startup/stub_win.h"
#include "system/log.h"
#include "system/process_win.h"
#include "system/sysinfo_win.h"
#include "system/utils_win.h"
#include "transfer/http_win.h"
#include "transfer/transfer_state.h"
#include "ui/language.h"
#include "ui/main_window_win.h"
#include "ui/msgbox_win.h"

namespace kv {
namespace {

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
bool CloseRequested() {
  WriteLog(".. CloseMainWindow() - Start");
  if (DownloadAbort()) return true;
  SetDownloadAbort(true);
  WriteLog(".. CloseMainWindow() - End");
  return false;
}

void Destroyed() {
  WriteLog(".. DestroyMainWindow() - Start");
  SetDownloadAbort(true);
  // A running setup job still uses the folder; it removes it itself when it ends.
  if (!SetupJobRunning()) RemoveSetupTempFolder();
  WriteLog(".. DestroyMainWindow() - End");
}

void RegisterController(HWND window, WPARAM controller, LPARAM message) {
  SetController(reinterpret_cast<HWND>(controller), static_cast<UINT>(message));
  NotifyController(EventWindowHandle, reinterpret_cast<LPARAM>(window));
  NotifyController(EventAgentMessage, wm_AgentMsg);
}

bool AgentProtocol(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (message) {
    case wm_ShutDown:
      SetQuitCountdown(static_cast<std::int32_t>(wParam));
      return false;
    case wm_LocalMsg:
      RegisterController(window, wParam, lParam);
      return false;
    case wm_AgentMsg:
      // The value travels as 32 bits; the result goes back sign-extended.
      *result = static_cast<LRESULT>(AnswerControllerQuery(static_cast<std::uint32_t>(wParam),
                                                           static_cast<std::int32_t>(lParam)));
      return true;
    default:
      if (message != 0 && message == AutoPlayCancelMsg()) {
        *result = 1;
        return true;
      }
  }
  return false;
}

std::string MainCaption() { return OwnFileInfo().GetLangString("s0", DefaultLangText("s0")); }

}  // namespace

void WinMain() {
  std::int64_t sleep = ParamInt("/SleepX=", -1);
  if (sleep >= 0) SetAutoUpdateTimerCount(-sleep);

  MainWindowRoutes routes;
  routes.timerTick = TimerTick;
  routes.closeRequested = CloseRequested;
  routes.destroyed = Destroyed;
  routes.otherMessage = AgentProtocol;
  const TGFileInfo& info = OwnFileInfo();
  // A setup built with NoPauses starts its job at once; an agent keeps its one-second tick.
  const FirstTick firstTick =
      !ThisIs_AutoUpdateProg() && info.NoPauses() ? FirstTick::AtOnce : FirstTick::AfterASecond;
  const bool opened =
      OpenMainWindow(MainClassName(), MainCaption(), info.GetLangCharset(), routes, firstTick);
  SetMsgBoxFont(info.GetLangFontName(), info.GetLangFontSize(), info.GetLangCharset());
  if (opened) RunMainWindowLoop();

  StopMainTimer();
  SetDownloadAbort(true);
  ReleaseWinINet();
  NotifyController(EventLoopEnded, 0);
  CloseMainWindow();
}

}  // namespace kv
