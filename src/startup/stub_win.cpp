#include "startup/stub_win.h"

#include <memory>

#include "agent/update_cycle_win.h"
#include "package/setup_run_win.h"
#include "startup/agent_requests.h"
#include "startup/handle_param_win.h"
#include "startup/main_window_win.h"
#include "startup/relaunch_win.h"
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

// The X_ copy runs the update cycle and removes its own file when it ends. The
// overrides a restart handed on ("/TRANSIENTx=") are kept before the cycle starts, so
// they apply before any controller query can set one.
void RunXAgent() {
  if (ParamPresent("/TRANSIENTx=")) SetTransientOverridesText(ParamValue("/TRANSIENTx="));
  WriteLog("CheckTestMode");
  RefreshTestMode(true);
  WriteLog("WinMain");
  WinMain();
  WriteLog("DeleteMySelf");
  DeleteMySelf(false);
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
        CreateAndRun_X_Exe();
        break;
      case RunMode::XAgent:
        RunXAgent();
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
