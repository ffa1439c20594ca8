// Decisions of the agent's update cycle that need no system: when a shot is due, how
// one timer tick steps the counters, what a controller query does, the test-mode re-read
// rule and the texts of the probe question and of an interactive check that found nothing.
// State: ShotRequested, InfoDownloadRequested, TickBusy. Used by update_cycle_win.h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "agent/agent_messages.h"
#include "agent/agent_state.h"
#include "agent/update_info.h"

namespace kv {

// ---- Requests and the busy flag -------------------------------------------------
// A shot was asked for by the controller (query 31); lasts until a tick looks at it.
void SetShotRequested(bool requested);
bool ShotRequested();
// The controller asked for an INFO download only (query 32).
void SetInfoDownloadRequested(bool requested);
bool InfoDownloadRequested();
// A tick is running; timer messages that arrive meanwhile are dropped.
void SetTickBusy(bool busy);
bool TickBusy();

// ---- Shot schedule ---------------------------------------------------------------
// 0 no shot, 1 a shot is due, 2 a shot is due and it is the only one of this run.
constexpr int ShotNotDue = 0;
constexpr int ShotDue = 1;
constexpr int ShotOncePerRun = 2;
// Seconds between probes while test mode is on.
constexpr std::int64_t TestModeProbeSeconds = 5;

struct ShotScheduleInputs {
  bool shotAllowed = true;
  bool shotRequested = false;
  bool testMode = false;
  std::int64_t probeSecondsInterval = 0;  // the file's value, all 64 bits
  std::int64_t probeSecondsLast = 0;
  std::int64_t nowSeconds = 0;            // agent seconds
};
// Due when now >= last + interval (wrapping 64-bit sum; 5 s in test mode); an interval
// of 0 makes a due shot the once-per-run one, -1 never schedules one; a request always
// makes it due.
int ShotTimeStatusOf(const ShotScheduleInputs& inputs);

// ---- One timer tick's counters ----------------------------------------------------
struct TickCounters {
  CheckKind checkMode = CheckKind::Scheduled;
  std::int64_t quitCountdown = -1;
  std::int64_t timerCount = -3;
};
struct TickStep {
  bool postQuit = false;       // the countdown reached 0 at this tick
  bool considerShots = false;  // the timer count is 1 or more
};
// Steps the counters as a tick does before it looks at the schedule: an interactive
// check moves from requested (2) to running (1) and runs at once (count 0 then +1); a
// countdown at 0 quits and any countdown of 0 or more decreases; the count increases.
TickStep AdvanceTickCounters(TickCounters& counters);

// ---- Controller queries -------------------------------------------------------------
// What a query may read and write beyond the process-wide values; the Win32 side hands
// in the ORIGINAL and INFO files, the host tests a table.
struct QueryFiles {
  std::function<std::int64_t(OriginalKey)> readOriginal;
  std::function<std::int64_t(InfoKey)> readInfo;
  // Only the four schedule keys are written; the "Last" ones with their readable copies.
  std::function<void(OriginalKey, std::int64_t)> writeOriginal;
};
// Answers one query (type, 32-bit value) by the table of the controller protocol:
// 4..11 read, 12..15 write the schedule (value sign-extended), 20..25 set overrides 0..5
// (low 8 bits), 30 the quit countdown, 31 a shot (2: interactive), 32 an INFO download.
// Any other type does nothing. The result is the low 32 bits of what was read, else 0.
std::int32_t AnswerQueryWith(std::uint32_t type, std::int32_t value, const QueryFiles& files);

// ---- Test mode --------------------------------------------------------------------
// Registry key and values that switch test mode on ("1" exactly) and give its location.
extern const char TestModeRegistryKey[];
constexpr std::uint32_t TestModeRereadMs = 30000;
// Forced, or more than 30 s since the last call (32-bit tick counts, wrapping).
bool TestModeReadDue(bool force, std::uint32_t nowTicks, std::uint32_t lastCallTicks);
bool TestModeValueOn(const std::string& registryText);

// ---- Texts ----------------------------------------------------------------------------
extern const char TestModeNote[];
// The probe question: s22, s23 (left out when the INFO location is shorter than two
// characters or a drive path), s24, and the test-mode note; PROG_NAME replaced (exact case).
std::string ProbeQuestionText(const std::string& s22, const std::string& s23,
                              const std::string& s24, const std::string& infoLocation,
                              bool testMode, const std::string& programName);
// s21, with the ladder's code and reason for a developer.
std::string NothingToDoText(const std::string& s21, bool developer, int code,
                            const std::string& reason);

}  // namespace kv
