#include "startup/stub_win.h"

#include "agent/agent_requests.h"
#include "agent/handle_param_win.h"
#include "agent/update_cycle_win.h"
#include "package/own_package_win.h"
#include "package/setup_run_win.h"
#include "startup/relaunch_win.h"
#include "startup/window_dispatch_win.h"
#include "system/debug_channel.h"
#include "system/files_win.h"
#include "system/log.h"
#include "system/utils_win.h"
#include "transfer/transfer_state.h"

namespace kv {
namespace {

std::string mainClassName = "KavrinStub";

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
  const TGFileInfo& info = OwnFileInfo();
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

std::string MainClassName() { return mainClassName; }

StartFacts OwnStartFacts() {
  StartFacts facts;
  const TGFileInfo& info = OwnFileInfo();
  facts.isAgent = info.IsAgent();
  facts.agentName = info.AgentName();
  facts.exePath = ExePath();
  facts.relaunchFromTemp = info.RelaunchFromTemp();
  facts.spanCdLevel = ParamInt("/SpanCdLvl=", 1);
  return facts;
}

bool X_ExeIsRunning() {
  return ThisIs_AutoUpdateProg() && WindowClassExists(XClassNameFor(OwnFileInfo().AgentName()));
}

void DoRunStubWin() {
  WriteLog("DoRunStubWin() --- Start");
  // An agent's downloads follow its update block, a web stub's its web block.
  const TGFileInfo& own = OwnFileInfo();
  SetTransferFullSpeed(own.IsAgent() ? own.UpdateFullSpeed() : own.WebStub() && own.WebFullSpeed());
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

  LoadOwnFileInfo();
  const bool isAgent = ThisIs_AutoUpdateProg();
  SetLogEnabled(isAgent && OwnFileInfo().LogFlag());
  if (IsXAgent(OwnStartFacts())) SetLogMarker(" X ");

  WriteLog("");
  WriteLog("");
  WriteLog("=== START === " + ExePath());
  WriteLog("CommandLine=" + commandLine);
  DebugTrace(" ==== ThisIs_AutoUpdateProg=" + BoolText(isAgent));

  DoRunStubWin();

  ReleaseOwnFileInfo();
  DebugTrace(" ==== STUB END ====> " + commandLine + "<");
  DebugLine("");
  WriteLog("=== EXIT === " + ExePath());
  WriteLog("");
  return StubExitCode();
}

}  // namespace kv
