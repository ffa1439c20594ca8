// Request forwarding from the plain agent to its X_ copy.
#include "agent/handle_param_win.h"

#include <windows.h>

#include "agent/agent_messages.h"
#include "agent/agent_requests.h"
#include "package/own_package_win.h"
#include "system/file_access.h"
#include "system/log.h"
#include "system/process_win.h"
#include "system/switches.h"
#include "system/utils_win.h"

namespace kv {

namespace {

// The copy at exactly that path, at its main window found by class: a question box the
// copy shows meanwhile is visible and titled and would be taken for its main window.
struct CopyWindow {
  std::string path, className;
};

bool PostToCopy(const CopyWindow& copy, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND window = FindProcessWindowOfClass(copy.path, copy.className);
  return window != nullptr && PostMessageA(window, message, wParam, lParam) != FALSE;
}

}  // namespace

bool ForwardAgentRequests(const std::string& commandTail, const std::string& targetPath,
                          const std::string& className, bool xWasRunning) {
  WriteLog("HandleParamOK() --- Start");
  const CopyWindow copy{targetPath, className};
  const bool targetExists = FileIsThere(targetPath);
  bool posted = false;

  const std::int64_t stop = ParamIntIn(commandTail, "/STOP=", -1);
  if (stop >= 0 && targetExists) {
    WriteLog("PostProcessMessage(wm_ShutDown) to: " + targetPath);
    posted |= PostToCopy(copy, wm_ShutDown, static_cast<WPARAM>(stop), 0);
  }

  if (ParamPresentIn(commandTail, "/WM_MSG=") && targetExists) {
    const std::string value = ParamValueIn(commandTail, "/WM_MSG=");
    const LocalMsgRequest request = ParseLocalMsgValue(value);
    WriteLog("PostProcessMessage(wm_LocalMsg) to: " + targetPath + " - " +
             WrappedLocalMsgValue(value));
    posted |= PostToCopy(copy, wm_LocalMsg, static_cast<WPARAM>(request.window),
                         static_cast<LPARAM>(request.message));
  }

  const std::int64_t test = ParamIntIn(commandTail, "/TEST=", -1);
  if (test >= 0 && targetExists) {
    WriteLog("PostProcessMessage(wm_AgentMsg) to: " + targetPath + " - " +
             "AU_PerformUpdateCycle (" + std::to_string(test) + ")");
    posted |= PostToCopy(copy, wm_AgentMsg, QueryCheckNow, static_cast<LPARAM>(test));
    // A copy started just for this check quits at its third tick from now.
    if (!xWasRunning && test > 0) PostToCopy(copy, wm_ShutDown, 2, 0);
  }

  if (ParamPresentIn(commandTail, "/TRANSIENTx="))
    SetTransientOverridesText(ParamValueIn(commandTail, "/TRANSIENTx="));

  WriteLog("HandleParamOK() --- End");
  return posted;
}

bool HandleParamOK(bool xWasRunning) {
  return ForwardAgentRequests(CommandTail(), XCopyPathOf(ExePath()),
                              XClassNameFor(OwnFileInfo().AgentName()), xWasRunning);
}

}  // namespace kv
