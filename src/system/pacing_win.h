// The pacing wait of transfers: a wait of a few milliseconds that dispatches the
// thread's messages and lasts what it says, measured on the performance counter,
// and the finer system timer that such waits need on Windows (timeBeginPeriod,
// bound at run time from winmm.dll). No process-wide state beyond the bound
// functions. Used by the HTTP transfer.
#pragma once

#include <windows.h>

namespace kv {

// Asks for a 1 ms system timer while it lives (the default 15.6 ms tick would turn
// a 2 ms wait into one of 15.6 ms); nothing when winmm.dll is missing.
class FineTimerScope {
 public:
  FineTimerScope();
  ~FineTimerScope();
  FineTimerScope(const FineTimerScope&) = delete;
  FineTimerScope& operator=(const FineTimerScope&) = delete;

 private:
  bool active_ = false;
};

// Dispatches the messages that arrive for at least ms milliseconds, and not much
// longer: it wakes for each message and when the time is up.
void PacedWait(DWORD ms);

}  // namespace kv
