/*
 * Keeps the update cycle's flags (shot requested, INFO download requested, tick busy) as
 * process-wide state behind setters and getters. It also decides whether a probe shot is due and
 * advances the per-tick counters. Numbered controller queries are answered by reading or writing
 * ORIGINAL and INFO values through the QueryFiles callbacks. The probe question and "nothing to
 * do" texts are built here too.
 */
#include "agent/update_cycle.h"

#include <algorithm>

#include "agent/agent_state.h"
#include "system/text.h"

namespace kv {
namespace {

bool shotRequested = false;
bool infoDownloadRequested = false;
bool tickBusy = false;

constexpr std::int64_t NeverOnSchedule = -1;

// Keeps only the low 32 bits, read as signed: -1 stays -1, and 0x100000005 becomes 5.
std::int32_t Low32(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// The sum the schedule compares with, wrapping like the 64-bit arithmetic it stands for.
std::int64_t WrappingSum(std::int64_t a, std::int64_t b) {
  // Unsigned addition avoids signed overflow. For example, a last time at the int64 maximum plus
  // an interval of 1 wraps to the minimum, so any now compares as due.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

// A missing read callback answers 0; a missing write callback drops the value.
std::int64_t ReadOriginalOrZero(const QueryFiles& files, OriginalKey key) {
  return files.readOriginal ? files.readOriginal(key) : 0;
}

void WriteOriginalIfPossible(const QueryFiles& files, OriginalKey key, std::int64_t value) {
  if (files.writeOriginal) files.writeOriginal(key, value);
}

// Queries 8..15 address the schedule keys in this order, read then written.
const OriginalKey ScheduleKeys[] = {OriginalKey::ProbeSecondsInterval,
                                    OriginalKey::ReAskSecondsInterval,
                                    OriginalKey::ProbeSecondsLast, OriginalKey::ReAskSecondsLast};

void RequestShot() {
  SetShotRequested(true);
  // Lifts the timer count to at least 1 and leaves a higher count as it is.
  SetAutoUpdateTimerCount(std::max<std::int64_t>(1, AutoUpdateTimerCount()));
}

}  // namespace

void SetShotRequested(bool requested) { shotRequested = requested; }
bool ShotRequested() { return shotRequested; }
void SetInfoDownloadRequested(bool requested) { infoDownloadRequested = requested; }
bool InfoDownloadRequested() { return infoDownloadRequested; }
void SetTickBusy(bool busy) { tickBusy = busy; }
bool TickBusy() { return tickBusy; }

// Example: last 1000 and interval 3600 give 4600, so now 4000 is not due and now 5000 is due. Test
// mode swaps only the compared interval; the 0 and negative checks below still use the configured
// one. A request overrides every other outcome.
int ShotTimeStatusOf(const ShotScheduleInputs& inputs) {
  if (!inputs.shotAllowed && !inputs.shotRequested) return ShotNotDue;
  const std::int64_t interval =
      inputs.testMode ? TestModeProbeSeconds : inputs.probeSecondsInterval;
  int status = inputs.nowSeconds >= WrappingSum(inputs.probeSecondsLast, interval) ? ShotDue
                                                                                   : ShotNotDue;
  // An interval of 0 turns a due shot into a once-per-run shot.
  if (inputs.probeSecondsInterval == 0 && status == ShotDue) status = ShotOncePerRun;
  // Below -1 is no interval at all: read as -1, not as a shot at every tick.
  if (inputs.probeSecondsInterval <= NeverOnSchedule) status = ShotNotDue;
  if (inputs.shotRequested) status = ShotDue;
  return status;
}

// A requested interactive check becomes Interactive and resets timerCount to 0, so after the
// increment the tick ends at 1 and considers shots. A quit countdown of N posts the quit on tick
// N+1 and then rests at -1; a negative countdown never posts.
TickStep AdvanceTickCounters(TickCounters& counters) {
  TickStep step;
  if (counters.checkMode == CheckKind::InteractiveRequested)
    counters.checkMode = CheckKind::Interactive;
  if (counters.checkMode == CheckKind::Interactive) counters.timerCount = 0;
  if (counters.quitCountdown == 0) step.postQuit = true;
  if (counters.quitCountdown >= 0) --counters.quitCountdown;
  ++counters.timerCount;
  step.considerShots = counters.timerCount >= 1;
  return step;
}

std::int32_t AnswerQueryWith(std::uint32_t type, std::int32_t value, const QueryFiles& files) {
  switch (type) {
    case QueryVersionOriginal:
      return Low32(ReadOriginalOrZero(files, OriginalKey::VersionOriginal));
    case QueryVersionNew:
      return files.readInfo ? Low32(files.readInfo(InfoKey::VersionNew)) : 0;
    case QueryAgentState:
      return static_cast<std::int32_t>(AgentState());
    // Types 8..11 read, and 12..15 write, ScheduleKeys[0..3]: the probe interval, the re-ask
    // interval, the last probe and the last re-ask.
    case 8: case 9: case 10: case 11:
      return Low32(ReadOriginalOrZero(files, ScheduleKeys[type - 8]));
    case 12: case 13: case 14: case 15:
      // The 32-bit value stands for a 64-bit one: -1 stays -1.
      WriteOriginalIfPossible(files, ScheduleKeys[type - 12], static_cast<std::int64_t>(value));
      return 0;
    case 20: case 21: case 22: case 23: case 24: case 25:
      // Types 20..25 become override indexes 0..5 and keep only the low byte of the value, so
      // 0x1FF is stored as 0xFF.
      SetUpdateOverride(static_cast<int>(type - 20),
                        static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFF));
      return 0;
    case QueryQuitCountdown:
      SetQuitCountdown(value);
      return 0;
    case QueryCheckNow:
      RequestShot();
      // A value of 2 also asks for an interactive check, which AdvanceTickCounters turns into
      // Interactive on its next tick.
      if (value == 2) SetCheckMode(CheckKind::InteractiveRequested);
      return 0;
    case QueryDownloadInfo:
      SetInfoDownloadRequested(true);
      return 0;
    default:
      return 0;
  }
}

const char TestModeRegistryKey[] = "HKEY_CURRENT_USER\\Software\\Velodrin\\Kavrin\\AutoUpdate";

bool TestModeReadDue(bool force, std::uint32_t nowTicks, std::uint32_t lastCallTicks) {
  // The sum is computed in 32-bit unsigned arithmetic and wraps like the tick count; the
  // comparison is strictly greater.
  return force || nowTicks > static_cast<std::uint32_t>(lastCallTicks + TestModeRereadMs);
}

// Only the exact text "1" turns test mode on; "1 " or "true" do not.
bool TestModeValueOn(const std::string& registryText) { return registryText == "1"; }

const char TestModeNote[] =
    "<P><P><T><B>PLEASE NOTE</B> - You are now running in <B>Test Mode</B>!";

std::string ProbeQuestionText(const std::string& s22, const std::string& s23,
                              const std::string& s24, const std::string& infoLocation,
                              bool testMode, const std::string& programName) {
  // A drive path needs no connection, so the part that speaks of one is left out.
  const bool drivePath = infoLocation.size() < 2 || infoLocation[1] == ':';
  std::string text = s22 + (drivePath ? "" : s23) + s24 + (testMode ? TestModeNote : "");
  // The replacement runs over the joined text, so PROG_NAME is filled in whichever of s22, s23 or
  // s24 holds it.
  return ReplaceAll(text, "PROG_NAME", programName, false);
}

std::string NothingToDoText(const std::string& s21, bool developer, int code,
                            const std::string& reason) {
  if (!developer) return s21;
  // For example, code 3 with reason "x" appends "<P><P>(3 - x)   " to s21.
  return s21 + "<P><P>(" + std::to_string(code) + " - " + reason + ")   ";
}

}  // namespace kv
