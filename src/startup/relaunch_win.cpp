// Copying the plain agent to its X_ copy and starting it.
#include "startup/relaunch_win.h"

#include <windows.h>

#include "agent/agent_requests.h"
#include "package/own_package_win.h"
#include "startup/relaunch.h"
#include "startup/run_mode.h"
#include "startup/stub_win.h"
#include "system/debug_channel.h"
#include "system/file_rules.h"
#include "system/log.h"
#include "system/process_win.h"
#include "system/utils_win.h"

namespace kv {
namespace {

constexpr DWORD WindowWaitLimitMs = 3000;
constexpr DWORD WindowWaitStepMs = 200;

// Requests are posted to the copy's main window, so the wait is for that window, not
// only for its process: a request posted before it exists would be lost.
void WaitForCopyWindow(const std::string& xPath) {
  for (DWORD waited = 0; waited < WindowWaitLimitMs; waited += WindowWaitStepMs) {
    if (FindMainWindow(xPath, true)) return;
    WaitPumping(WindowWaitStepMs, 0);
  }
}

}  // namespace

void CreateAndRun_X_Exe() {
  WriteLog("CreateAndRun_X_Exe() --- Start");
  const std::string zz = ParamValue("/_ZZ=");
  DebugTrace(" CreateAndRun_X_Exe-1 " + zz);
  const std::string exePath = ExePath();
  if (ThisIs_AutoUpdateProg() && ShouldStartXCopy(X_ExeIsRunning(), zz) &&
      SameTrimmedText(FileNamePart(exePath), OwnFileInfo().AgentName())) {
    DebugTrace(" CreateAndRun_X_Exe-2");
    const std::int64_t waitSeconds = ParamInt("/WAIT=", 0);
    WriteLog("Wait " + std::to_string(waitSeconds) + " SEC");
    if (waitSeconds > 0) WaitPumping(static_cast<DWORD>(Clamp64(waitSeconds, 0, 86400) * 1000), 0);

    const std::string xPath = XCopyPathOf(exePath);
    // A copy that fails (an old X_ agent still runs from it) starts the old file, which
    // finds the running agent's window and ends at once.
    CopyFileA(exePath.c_str(), xPath.c_str(), FALSE);
    WriteLog("Create X_ File ");

    const std::string switches = XAgentSwitches(CommandTail());
    WriteLog("WinExec: " + xPath + switches);
    const std::string command = "\"" + xPath + "\"" + switches;
    WinExec(command.c_str(), SW_HIDE);

    if (!CommandTail().empty()) WaitForCopyWindow(xPath);
  }
  WriteLog("CreateAndRun_X_Exe() --- End");
}

}  // namespace kv
