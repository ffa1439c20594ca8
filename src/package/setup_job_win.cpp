#include "package/setup_job_win.h"

#include <windows.h>

#include <string>

#include "package/own_package_win.h"
#include "package/setup_run_win.h"
#include "package/temp_folders_win.h"
#include "package/web_download_win.h"
#include "system/utils_win.h"
#include "ui/main_window_win.h"

namespace kv {
namespace {

bool jobStarted = false;
bool jobRunning = false;

}  // namespace

bool SetupJobRunning() { return jobRunning || SetupRunUnderWay(); }

void SetupJob() {
  // Once per process: a second start would extract into the live folder and then
  // remove it under the running engine.
  if (jobStarted) return;
  jobStarted = true;
  jobRunning = true;
  if (MainWindow()) KillTimer(MainWindow(), MainTimerId);
  const TGFileInfo& own = OwnFileInfo();
  const std::string agentName = own.MakeAgent() ? own.AgentName() : "";
  if (own.WebStub()) {
    WebSetupPath(agentName);
  } else {
    const std::string packagePath =
        ParamPresent("/SpanDiskFName1=") ? ParamValue("/SpanDiskFName1=") : ExePath();
    const bool foreground = !(ParamPresent("/hide") || own.RunHidden());
    SetupRun(GetSetupTempFolder(), packagePath, agentName, CommandTail(), foreground);
  }
  RemoveSetupTempFolder();
  jobRunning = false;
  PostQuitMessage(0);
}

}  // namespace kv
