#include "system/pacing_win.h"

#include <cstdint>

#include "system/system_libraries_win.h"
#include "system/utils_win.h"

namespace kv {
namespace {

using TimePeriodProc = UINT(WINAPI*)(UINT);

TimePeriodProc TimeProc(const char* name) {
  return reinterpret_cast<TimePeriodProc>(SystemLibraryProc("winmm.dll", name));
}

std::int64_t CounterNow() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

std::int64_t CounterFrequency() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart > 0 ? frequency.QuadPart : 1000;
}

}  // namespace

FineTimerScope::FineTimerScope() {
  static const TimePeriodProc begin = TimeProc("timeBeginPeriod");
  active_ = begin && begin(1) == 0;  // TIMERR_NOERROR
}

FineTimerScope::~FineTimerScope() {
  static const TimePeriodProc end = TimeProc("timeEndPeriod");
  if (active_ && end) end(1);
}

void PacedWait(DWORD ms) {
  static const std::int64_t frequency = CounterFrequency();
  const std::int64_t until = CounterNow() + frequency * ms / 1000;
  for (;;) {
    // With a quit pending the queue is left alone; the wait still lasts its time.
    const bool quitPending = PumpMessages(0);
    const std::int64_t left = until - CounterNow();
    if (left <= 0) return;
    const DWORD wholeMs = static_cast<DWORD>(left * 1000 / frequency);
    if (wholeMs == 0) break;
    if (quitPending) {
      Sleep(wholeMs);
    } else {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, wholeMs, QS_ALLINPUT);
    }
  }
  // The last fraction of a millisecond is yielded away in short turns: a timed wait
  // would end late by a good part of a millisecond, and a message that arrives now is
  // dispatched at the next wait, a fraction of a millisecond later.
  while (CounterNow() < until) SwitchToThread();
}

}  // namespace kv
