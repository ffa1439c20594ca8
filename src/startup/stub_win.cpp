#include "startup/stub_win.h"

#include <memory>

#include "package/setup_run_win.h"
#include "startup/handle_param_win.h"
#include "startup/main_window_win.h"
#include "system/files_win.h"
#include "system/utils_win.h"
#include "ui/debug_channel.h"
#include "ui/log.h"

namespace kv {
namespace {

std::unique_ptr<TGFileInfo> ownFileInfo;
bool thisIsAutoUpdateProg = false;
std::string mainClassName = "KavrinStub";
int stubExitCode = 0;

bool WindowClassExists(const std::string& className) {
  return FindWindowA(className.c_str(), nullptr) != nullptr;
}

const char* RunModeName(RunMode mode) {
  switch (mode) {
    case RunMode::PlainAgent: return "plain agent";
    case RunMode::XAgent: return "X_ agent";
    case RunMode::CdRelaunch: return "CD relaunch";
    case RunMode::MainWindow: break;
  }
  return "main window";
}

// One trace line with what start-up read from the package and the role it chose.
void TraceRole(RunMode mode) {
  const TGFileInfo& info = *ownFileInfo;
  DebugTrace(std::string(" ==== DoRunStubWin: ") + RunModeName(mode) +
             " (Package=" + BoolText(info.HasPackage()) + " WebStub=" + BoolText(info.WebStub()) +
             " MultiVolume=" + BoolText(info.MultiVolume()) + " IsAgent=" + BoolText(info.IsAgent()) +
             ")");
}

// Roles whose work is not built into this program yet end at once.
void LogRoleNotAvailable(const char* role) {
  WriteLog(std::string(role) + " is not available in this build");
  DebugTrace(std::string(" ==== ") + role + " not available");
}

}  // namespace

// Read on first use when the entry sequence has not read it (the Win32 tests
// call the roles' parts directly).
const TGFileInfo& OwnFileInfo() {
  if (!ownFileInfo) ownFileInfo = std::make_unique<TGFileInfo>(ExePath());
  return *ownFileInfo;
}
bool ThisIs_AutoUpdateProg() { return thisIsAutoUpdateProg; }
std::string MainClassName() { return mainClassName; }
void SetStubExitCode(int code) { stubExitCode = code; }
int StubExitCode() { return stubExitCode; }

StartFacts OwnStartFacts() {
  StartFacts facts;
  facts.isAgent = thisIsAutoUpdateProg;
  facts.agentName = ownFileInfo ? ownFileInfo->AgentName() : "";
  facts.exePath = ExePath();
  facts.relaunchFromTemp = ownFileInfo && ownFileInfo->RelaunchFromTemp();
  facts.spanCdLevel = ParamInt("/SpanCdLvl=", 1);
  return facts;
}

bool ThisIs_Plain_AutoUpdate_Exe() { return IsPlainAgent(OwnStartFacts()); }
bool ThisIs_X_AutoUpdate_Exe() { return IsXAgent(OwnStartFacts()); }

bool X_ExeIsRunning() {
  return thisIsAutoUpdateProg && WindowClassExists(XClassNameFor(ownFileInfo->AgentName()));
}

void DoRunStubWin() {
  WriteLog("DoRunStubWin() --- Start");
  StartFacts facts = OwnStartFacts();
  mainClassName = MainClassNameFor(facts);

  bool xWasRunning = X_ExeIsRunning();
  WriteLog("X_ExeIsRunning=" + BoolText(xWasRunning));
  WriteLog("ThisIs_Plain_AutoUpdate_Exe=" + BoolText(IsPlainAgent(facts)));
  WriteLog("ThisIs_X_AutoUpdate_Exe=" + BoolText(IsXAgent(facts)));

  // Single instance per role: the class name is the role's identity.
  if (WindowClassExists(mainClassName)) {
    DebugTrace(" ==== DoRunStubWin: another instance runs");
  } else {
    RunMode mode = ChooseRunMode(facts);
    TraceRole(mode);
    switch (mode) {
      case RunMode::PlainAgent:
        LogRoleNotAvailable("CreateAndRun_X_Exe");
        break;
      case RunMode::XAgent:
        LogRoleNotAvailable("the update cycle");
        break;
      case RunMode::CdRelaunch:
        SpanRelaunch();
        break;
      case RunMode::MainWindow:
        WinMain();
        // The relaunched copy of a CD setup removes itself and its folder.
        if (IsCdSecondLevel(facts)) DeleteMySelf(true);
        break;
    }
  }
  // Also when another instance runs: the plain agent forwards its requests.
  if (IsPlainAgent(facts)) HandleParamOK(xWasRunning);
  WriteLog("DoRunStubWin() --- End");
}

int RunStub() {
  const std::string commandLine = GetCommandLineA();
  DebugTrace(" ==== STUB START ====> " + commandLine + "<");

  ownFileInfo = std::make_unique<TGFileInfo>(ExePath());
  thisIsAutoUpdateProg = ownFileInfo->IsAgent();
  SetLogEnabled(thisIsAutoUpdateProg && ownFileInfo->LogFlag());
  if (ThisIs_X_AutoUpdate_Exe()) SetLogMarker(" X ");

  WriteLog("");
  WriteLog("");
  WriteLog("=== START === " + ExePath());
  WriteLog("CommandLine=" + commandLine);
  DebugTrace(" ==== ThisIs_AutoUpdateProg=" + BoolText(thisIsAutoUpdateProg));

  DoRunStubWin();

  ownFileInfo.reset();
  DebugTrace(" ==== STUB END ====> " + commandLine + "<");
  DebugLine("");
  WriteLog("=== EXIT === " + ExePath());
  WriteLog("");
  return stubExitCode;
}

}  // namespace kv
