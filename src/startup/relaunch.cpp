/*
 * Builds the switches that travel on to the X_ copy and decides whether a copy is started, using
 * plain string tests and no state.
 */
#include "startup/relaunch.h"

#include "system/switches.h"

namespace kv {

const char RestartAnywayValue[] = "99";

std::string XAgentSwitches(const std::string& commandTail) {
  std::string switches;
  if (ParamPresentIn(commandTail, "/TRANSIENT="))
    switches += " /TRANSIENTx=" + ParamValueIn(commandTail, "/TRANSIENT=");
  if (ParamPresentIn(commandTail, "/DELAY="))
    switches += " /SleepX=" + ParamValueIn(commandTail, "/DELAY=");
  return switches;
}

bool ShouldStartXCopy(bool xRunning, const std::string& zzValue) {
  // False only when an X_ agent runs and zzValue differs from RestartAnywayValue, an empty value
  // included.
  return !xRunning || zzValue == RestartAnywayValue;
}

}  // namespace kv
