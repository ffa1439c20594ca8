// The plain agent's hand-over to its X_ copy: which switches travel on to the copy's
// command line and whether a copy is to be made. No state. Used by relaunch_win.h.
#pragma once

#include <string>

namespace kv {

// " /TRANSIENTx=" with the "/TRANSIENT=" value, then " /SleepX=" with the "/DELAY="
// value, each only when its switch is in commandTail.
std::string XAgentSwitches(const std::string& commandTail);

// "/_ZZ=" value that starts a new X_ copy although one runs (the restart after an update).
extern const char RestartAnywayValue[];

// A new copy is made unless an X_ agent runs and no restart was asked for.
bool ShouldStartXCopy(bool xRunning, const std::string& zzValue);

}  // namespace kv
