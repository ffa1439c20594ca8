// The update cycle's decisions: when a shot is due, how a tick steps its counters (also
// over a run of ticks), every controller query against a table of file values, the
// test-mode re-read rule and the texts of the probe question and the check reports.
#include "agent/update_cycle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "agent/agent_state.h"

namespace kv {
namespace {

// Now is above 2^31, so its low 32 bits read as an int32 are 3918807910 − 2^32 = −376159386.
constexpr std::int64_t Now = 3918807910LL;  // 05-MAR-2024 13:45:10
constexpr std::int64_t Hour = 3600;

// ---- Shot schedule ----------------------------------------------------------------

struct ScheduleCase {
  const char* name;
  bool allowed, requested, testMode;
  std::int64_t interval, last;
  int status;
};

// Status 0 means no shot, 1 a due or requested shot, and 2 the once-per-run shot of interval 0. A
// positive interval is due once now − last reaches it; test mode shortens it to 5 seconds. Any
// negative interval acts as -1 and is never due on its own. A request gives 1 even when shots are
// not allowed. Last = INT64_MAX makes last + 10 wrap negative, which reads as due.
const ScheduleCase scheduleCases[] = {
    {"interval 0, fresh agent: the once-per-run shot", true, false, false, 0, 0, 2},
    {"interval 0 after the once-per-run shot", false, false, false, 0, 0, 0},
    {"interval 0, last probe in the future", true, false, false, 0, Now + 10, 0},
    {"3600, last an hour old: due", true, false, false, Hour, Now - Hour, 1},
    {"3600, last a second short of an hour", true, false, false, Hour, Now - Hour + 1, 0},
    {"-1 never on schedule", true, false, false, -1, 0, 0},
    {"-1 on request", true, true, false, -1, 0, 1},
    {"-2 counts as -1: never on schedule", true, false, false, -2, Now, 0},
    {"the smallest interval counts as -1", true, false, false, INT64_MIN, 0, 0},
    {"-2 on request", true, true, false, -2, 0, 1},
    {"test mode: 5 seconds instead of an hour", true, false, true, Hour, Now - 5, 1},
    {"test mode: 4 seconds are not enough", true, false, true, Hour, Now - 4, 0},
    {"test mode keeps the file's -1 rule", true, false, true, -1, 0, 0},
    {"test mode keeps the file's 0 rule", true, false, true, 0, Now - 5, 2},
    {"shots not allowed, nothing requested", false, false, false, Hour, 0, 0},
    {"shots not allowed, but requested", false, true, false, Hour, Now, 1},
    {"request of a not yet due 0 interval is a plain shot", true, true, false, 0, Now + 10, 1},
    {"request of a due 0 interval is a plain shot", true, true, false, 0, 0, 1},
    {"a huge last stamp wraps the sum", true, false, false, 10, INT64_MAX, 1},
};

TEST(ShotTimeStatus, FollowsTheSchedule) {
  for (const ScheduleCase& c : scheduleCases) {
    ShotScheduleInputs in;
    in.shotAllowed = c.allowed;
    in.shotRequested = c.requested;
    in.testMode = c.testMode;
    in.probeSecondsInterval = c.interval;
    in.probeSecondsLast = c.last;
    in.nowSeconds = Now;
    EXPECT_EQ(ShotTimeStatusOf(in), c.status) << c.name;
  }
}

// ---- Tick counters ------------------------------------------------------------------

TEST(TickCounters, DefaultCountConsidersShotsFromTheFourthTick) {
  // The cases fit a count that starts at -3 and gains one per tick, with shots considered once it
  // reaches 1. That happens at the fourth tick, and the fifth tick leaves 2.
  TickCounters counters;
  std::vector<bool> considered;
  for (int tick = 1; tick <= 5; ++tick) considered.push_back(AdvanceTickCounters(counters).considerShots);
  EXPECT_EQ(considered, (std::vector<bool>{false, false, false, true, true}));
  EXPECT_EQ(counters.timerCount, 2);
}

TEST(TickCounters, SleepDelaysTheFirstShot) {
  TickCounters counters;
  // -10 needs eleven ticks to reach 1, so the first shot waits until tick 11.
  counters.timerCount = -10;  // "/SleepX=10"
  int firstTick = 0;
  for (int tick = 1; tick <= 20 && firstTick == 0; ++tick)
    if (AdvanceTickCounters(counters).considerShots) firstTick = tick;
  EXPECT_EQ(firstTick, 11);
}

TEST(TickCounters, InteractiveCheckRunsAtTheNextTick) {
  TickCounters counters;
  counters.checkMode = CheckKind::InteractiveRequested;
  counters.timerCount = -3;
  // A requested interactive check turns into a running one at the next tick. The count jumps to 1
  // despite the sleep, so shots are considered at once.
  const TickStep step = AdvanceTickCounters(counters);
  EXPECT_TRUE(step.considerShots);
  EXPECT_EQ(counters.checkMode, CheckKind::Interactive);
  EXPECT_EQ(counters.timerCount, 1);
}

TEST(TickCounters, CheckInProgressRestartsTheCount) {
  TickCounters counters;
  counters.checkMode = CheckKind::Interactive;
  counters.timerCount = 57;
  // While a check is in progress, every tick sets the count back to 1.
  AdvanceTickCounters(counters);
  EXPECT_EQ(counters.timerCount, 1);
}

TEST(TickCounters, CountdownQuitsAtTheTickThatFindsZero) {
  // Query 30 with 3: the quit comes at the fourth tick from then, then the value is -1.
  TickCounters counters;
  // 3→2, 2→1 and 1→0 take three ticks. The fourth tick finds 0, posts the quit and sets -1, so the
  // quit is not repeated.
  counters.quitCountdown = 3;
  std::vector<bool> quits;
  for (int tick = 1; tick <= 6; ++tick) quits.push_back(AdvanceTickCounters(counters).postQuit);
  EXPECT_EQ(quits, (std::vector<bool>{false, false, false, true, false, false}));
  EXPECT_EQ(counters.quitCountdown, -1);
}

TEST(TickCounters, NegativeCountdownNeverQuits) {
  for (std::int64_t start : {-1LL, -7LL}) {
    TickCounters counters;
    // A negative countdown is left unchanged and never posts a quit.
    counters.quitCountdown = start;
    for (int tick = 0; tick < 10; ++tick) EXPECT_FALSE(AdvanceTickCounters(counters).postQuit);
    EXPECT_EQ(counters.quitCountdown, start);
  }
}

// ---- Controller queries -----------------------------------------------------------

class ControllerQueries : public ::testing::Test {
 protected:
  // The query functions change process-wide agent state: overrides, countdown, timer count, check
  // mode and requests. Resetting it before and after each test keeps one test's queries from
  // leaking into the next.
  void SetUp() override { ResetState(); }
  void TearDown() override { ResetState(); }

  static void ResetState() {
    ResetUpdateOverrides();
    SetQuitCountdown(-1);
    SetAutoUpdateTimerCount(-3);
    SetCheckMode(CheckKind::Scheduled);
    SetShotRequested(false);
    SetInfoDownloadRequested(false);
    SetAgentState(AgentActivity::Idle);
  }

  // The callbacks read the fixture maps. A key never set reads as 0, because map operator[]
  // inserts a zero. Writes are logged in order and also stored, so a later read sees them.
  QueryFiles Files() {
    QueryFiles files;
    files.readOriginal = [this](OriginalKey key) { return original[key]; };
    files.readInfo = [this](InfoKey key) { return info[key]; };
    files.writeOriginal = [this](OriginalKey key, std::int64_t value) {
      written.push_back({key, value});
      original[key] = value;
    };
    return files;
  }

  std::int32_t Ask(std::uint32_t type, std::int32_t value) {
    return AnswerQueryWith(type, value, Files());
  }

  std::map<OriginalKey, std::int64_t> original;
  std::map<InfoKey, std::int64_t> info;
  std::vector<std::pair<OriginalKey, std::int64_t>> written;
};

TEST_F(ControllerQueries, ReadsAnswerTheLow32Bits) {
  original[OriginalKey::VersionOriginal] = 100;
  info[InfoKey::VersionNew] = 101;
  original[OriginalKey::ProbeSecondsInterval] = -1;
  original[OriginalKey::ReAskSecondsInterval] = 86400;
  original[OriginalKey::ProbeSecondsLast] = Now;  // above 2^31
  original[OriginalKey::ReAskSecondsLast] = 0x100000005LL;
  SetAgentState(AgentActivity::Downloading);

  // Types 4 and 5 read the versions, 7 the agent activity (Downloading answers 2), and 8 to 11 the
  // intervals and last stamps. Each answer is the low 32 bits: Now gives −376159386, and
  // 0x100000005 gives 5. Reads never write.
  const struct {
    std::uint32_t type;
    std::int32_t result;
  } reads[] = {{4, 100},
               {5, 101},
               {7, 2},
               {8, -1},
               {9, 86400},
               {10, static_cast<std::int32_t>(static_cast<std::uint32_t>(Now))},
               {11, 5}};
  for (const auto& r : reads) EXPECT_EQ(Ask(r.type, 0), r.result) << "type " << r.type;
  EXPECT_TRUE(written.empty());
}

TEST_F(ControllerQueries, WritesSignExtendTheValue) {
  const struct {
    std::uint32_t type;
    std::int32_t value;
    OriginalKey key;
  } writes[] = {{12, -1, OriginalKey::ProbeSecondsInterval},
                {13, 86400, OriginalKey::ReAskSecondsInterval},
                {14, 0, OriginalKey::ProbeSecondsLast},
                {15, INT32_MIN, OriginalKey::ReAskSecondsLast}};
  for (const auto& w : writes) {
    written.clear();
    EXPECT_EQ(Ask(w.type, w.value), 0);
    ASSERT_EQ(written.size(), 1u) << "type " << w.type;
    EXPECT_EQ(written[0].first, w.key);
    EXPECT_EQ(written[0].second, static_cast<std::int64_t>(w.value));
  }
  // -1 stays -1 and reads back as -1, never as 4294967295.
  EXPECT_EQ(original[OriginalKey::ProbeSecondsInterval], -1);
  EXPECT_EQ(Ask(8, 0), -1);
}

TEST_F(ControllerQueries, OverridesTakeTheLow8Bits) {
  // Types 20 to 25 set overrides 0 to 5 to the value's low byte: 0x101 + 20 = 0x115 keeps 0x15 =
  // 21. Index 6 stays unset.
  for (std::uint32_t type = 20; type <= 25; ++type) EXPECT_EQ(Ask(type, 0x101 + type), 0);
  for (int index = 0; index <= 5; ++index)
    EXPECT_EQ(UpdateOverride(index), static_cast<std::uint8_t>(1 + 20 + index)) << index;
  EXPECT_EQ(UpdateOverride(6), OverrideNotSet);
  Ask(20, 1);
  EXPECT_TRUE(ConfirmBeforeProbe());
  // -255 is 0xFFFFFF01 in 32 bits, so its low byte is 1 and the confirmation stays on.
  Ask(20, -255);  // low byte 1
  EXPECT_TRUE(ConfirmBeforeProbe());
}

TEST_F(ControllerQueries, QuitCountdownTakesTheValue) {
  // Type 30 stores the value as the quit countdown, and -1 switches the countdown off.
  EXPECT_EQ(Ask(30, 3), 0);
  EXPECT_EQ(QuitCountdown(), 3);
  Ask(30, -1);
  EXPECT_EQ(QuitCountdown(), -1);
}

// Type 31 requests a shot. It raises a count that is not positive to 1 (-3 and -60 both become 1)
// and keeps a positive one. Value 2 asks for an interactive check; 0 and 1 leave the mode
// Scheduled.
TEST_F(ControllerQueries, CheckNowRequestsAShot) {
  EXPECT_EQ(Ask(31, 0), 0);
  EXPECT_TRUE(ShotRequested());
  EXPECT_EQ(AutoUpdateTimerCount(), 1);
  EXPECT_EQ(CheckMode(), CheckKind::Scheduled);

  SetAutoUpdateTimerCount(40);  // a running agent keeps its count
  Ask(31, 2);
  EXPECT_EQ(AutoUpdateTimerCount(), 40);
  EXPECT_EQ(CheckMode(), CheckKind::InteractiveRequested);
}

TEST_F(ControllerQueries, CheckNowOverridesASleep) {
  SetAutoUpdateTimerCount(-60);
  Ask(31, 1);
  EXPECT_EQ(AutoUpdateTimerCount(), 1);
  EXPECT_EQ(CheckMode(), CheckKind::Scheduled);
}

TEST_F(ControllerQueries, DownloadInfoOnlySetsTheRequest) {
  EXPECT_EQ(Ask(32, 0), 0);
  EXPECT_TRUE(InfoDownloadRequested());
  EXPECT_FALSE(ShotRequested());
  EXPECT_TRUE(written.empty());
}

// Every type outside the handled ones answers 0 and leaves files, countdown, requests and
// overrides untouched.
TEST_F(ControllerQueries, UnknownTypesDoNothing) {
  original[OriginalKey::VersionOriginal] = 100;
  for (std::uint32_t type : {0u, 1u, 2u, 3u, 6u, 16u, 19u, 26u, 29u, 33u, 1000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Ask(type, 5), 0) << type;
  }
  EXPECT_TRUE(written.empty());
  EXPECT_EQ(QuitCountdown(), -1);
  EXPECT_FALSE(ShotRequested());
  EXPECT_FALSE(InfoDownloadRequested());
  for (int index = 0; index < OverrideCount; ++index) EXPECT_EQ(UpdateOverride(index), OverrideNotSet);
}

TEST_F(ControllerQueries, MissingFileAccessAnswersZero) {
  // A default QueryFiles has no callbacks. Reads and writes then answer 0 without touching any
  // file.
  QueryFiles none;
  EXPECT_EQ(AnswerQueryWith(4, 0, none), 0);
  EXPECT_EQ(AnswerQueryWith(8, 0, none), 0);
  EXPECT_EQ(AnswerQueryWith(12, 5, none), 0);
}

// ---- Test mode ------------------------------------------------------------------------

TEST(TestMode, ReReadRule) {
  const struct {
    bool force;
    std::uint32_t now, last;
    bool due;
  } cases[] = {
      {true, 100, 100, true},
      {false, 30000, 0, false},           // exactly 30 s: not yet
      {false, 30001, 0, true},
      {false, 50000, 40000, false},
      {false, 5000, 0xFFFFF000u, false},  // the tick count wrapped, 9 s later
      {false, 40000, 0xFFFFF000u, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TestModeReadDue(c.force, c.now, c.last), c.due) << c.now << " " << c.last;
}

TEST(TestMode, OnlyExactlyOne) {
  // Only the exact text "1" turns test mode on; padding, a leading zero or words do not.
  EXPECT_TRUE(TestModeValueOn("1"));
  for (const char* text : {"0", "yes", "01", " 1", "true", ""}) EXPECT_FALSE(TestModeValueOn(text)) << text;
}

// ---- Texts ---------------------------------------------------------------------------

TEST(ProbeQuestion, PartsByLocationAndMode) {
  const std::string s22 = "Check PROG_NAME?", s23 = " (connects)", s24 = " Go on.";
  // The middle part s23 is kept for an http location or a network path, and dropped for a drive
  // path or a bare name. In test mode TestModeNote is added at the end.
  EXPECT_EQ(ProbeQuestionText(s22, s23, s24, "http://x/y", false, "Demo"),
            "Check Demo? (connects) Go on.");
  EXPECT_EQ(ProbeQuestionText(s22, s23, s24, "C:\\updates", false, "Demo"),
            "Check Demo? Go on.");
  EXPECT_EQ(ProbeQuestionText(s22, s23, s24, "x", false, "Demo"), "Check Demo? Go on.");
  EXPECT_EQ(ProbeQuestionText(s22, s23, s24, "\\\\server\\share", false, "Demo"),
            "Check Demo? (connects) Go on.");
  EXPECT_EQ(ProbeQuestionText(s22, s23, s24, "C:\\t", true, "Demo"),
            std::string("Check Demo? Go on.") + TestModeNote);
}

TEST(ProbeQuestion, ProgramNameReplacedEverywhereWithExactCase) {
  // Every upper-case PROG_NAME is replaced; the lower-case form is left alone.
  EXPECT_EQ(ProbeQuestionText("PROG_NAME and PROG_NAME, not prog_name", "", "", "", false, "P"),
            "P and P, not prog_name");
}

TEST(CheckReports, NothingToDoWithDeveloperFigures) {
  EXPECT_EQ(NothingToDoText("Up to date.", false, 2, "Same stamp"), "Up to date.");
  // With the developer flag set, the text gets two <P> tags and "(code - text)" followed by three
  // spaces.
  EXPECT_EQ(NothingToDoText("Up to date.", true, 2, "Same stamp"),
            "Up to date.<P><P>(2 - Same stamp)   ");
}

}  // namespace
}  // namespace kv
