// The eligibility ladder: each result 0..6 from a table of cases, the re-ask rule, the
// valid-versions list, the size tolerance and which file the size test measures.
#include "agent/eligibility.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// A fixed clock in seconds, so the re-ask cases can be set exactly relative to it.
constexpr std::int64_t Now = 3918807910LL;

// An offer that passes every test: installed 100, offered 101, new stamp.
EligibilityInputs Passing() {
  EligibilityInputs in;
  in.infoDownloaded = true;
  in.versionOriginal = 100;
  in.originalStamp = 7;
  in.newStamp = 8;
  in.versionNew = 101;
  in.nowSeconds = Now;
  // The size test is a callable and not a value, so whether the ladder calls it can be observed.
  in.sizeMatches = [] { return true; };
  return in;
}

struct LadderCase {
  const char* name;
  void (*change)(EligibilityInputs&);
  int code;
};

// The codes follow the rungs in order: 0 INFO file, 1 installed version, 2 stamp and re-ask, 3
// version order, 4 valid-versions list, 5 size, 6 OK. 0x80000000 does not fit a signed 32-bit
// value, so it reads as negative, which counts as missing. A same stamp still passes when the
// re-ask is due or the check is interactive. Two zero stamps count as the same. In the 101 case,
// versionNew has to be 102 so that the version rung passes.
const LadderCase ladderCases[] = {
    {"INFO not downloaded (an error page instead)", [](EligibilityInputs& in) { in.infoDownloaded = false; }, 0},
    {"ORIGINAL missing: VersionOriginal 0", [](EligibilityInputs& in) { in.versionOriginal = 0; }, 1},
    {"VersionOriginal negative", [](EligibilityInputs& in) { in.versionOriginal = -3; }, 1},
    {"VersionOriginal above 32 bits wraps negative",
     [](EligibilityInputs& in) { in.versionOriginal = 0x80000000LL; }, 1},
    {"same stamp, re-ask interval 0", [](EligibilityInputs& in) { in.newStamp = 7; }, 2},
    {"same stamp, re-ask not yet due",
     [](EligibilityInputs& in) {
       in.newStamp = 7;
       in.reAskSecondsInterval = 86400;
       in.reAskSecondsLast = Now - 86400;
     }, 2},
    {"same stamp, re-ask due after 86,401 s",
     [](EligibilityInputs& in) {
       in.newStamp = 7;
       in.reAskSecondsInterval = 86400;
       in.reAskSecondsLast = Now - 86401;
     }, 6},
    {"same stamp, interactive check",
     [](EligibilityInputs& in) {
       in.newStamp = 7;
       in.interactiveCheck = true;
     }, 6},
    {"both stamps 0 (no keys)",
     [](EligibilityInputs& in) {
       in.newStamp = 0;
       in.originalStamp = 0;
     }, 2},
    {"lower version", [](EligibilityInputs& in) { in.versionNew = 99; }, 3},
    {"same version", [](EligibilityInputs& in) { in.versionNew = 100; }, 3},
    {"VersionNew missing (0)", [](EligibilityInputs& in) { in.versionNew = 0; }, 3},
    {"ValidVersions 100,101,105 with 10",
     [](EligibilityInputs& in) {
       in.versionOriginal = 10;
       in.validVersions = "100,101,105";
     }, 4},
    {"ValidVersions 100,101,105 with 101",
     [](EligibilityInputs& in) {
       in.versionOriginal = 101;
       in.versionNew = 102;
       in.validVersions = "100,101,105";
     }, 6},
    {"size does not match", [](EligibilityInputs& in) { in.sizeMatches = [] { return false; }; }, 5},
    {"no size test given", [](EligibilityInputs& in) { in.sizeMatches = nullptr; }, 5},
    {"all tests pass", [](EligibilityInputs&) {}, 6},
};

TEST(EligibilityLadder, EachResult) {
  for (const auto& c : ladderCases) {
    EligibilityInputs in = Passing();
    c.change(in);
    EXPECT_EQ(EligibilityCode(in), c.code) << c.name;
  }
}

// With versionNew 99 the ladder stops at rung 3, so the size callable is never called. A passing
// offer calls it exactly once.
TEST(EligibilityLadder, SizeAskedOnlyWhenTheLadderGetsThere) {
  int asked = 0;
  EligibilityInputs in = Passing();
  in.sizeMatches = [&asked] { ++asked; return true; };
  in.versionNew = 99;
  EXPECT_EQ(EligibilityCode(in), 3);
  EXPECT_EQ(asked, 0);
  in.versionNew = 101;
  EXPECT_EQ(EligibilityCode(in), 6);
  EXPECT_EQ(asked, 1);
}

// Reasons are indexed by code, and any code outside 0..6 gives an empty text.
TEST(EligibilityLadder, ReasonList) {
  EXPECT_STREQ(EligibilityReasons,
               "|Error downloading .INFO file|Error reading .ORIGINAL file|Too early for retesting"
               "|New version is not higher then old version|\"Valid for version\" mismatch"
               "|Download file size error|OK|");
  const char* reasons[] = {"Error downloading .INFO file", "Error reading .ORIGINAL file",
                           "Too early for retesting", "New version is not higher then old version",
                           "\"Valid for version\" mismatch", "Download file size error", "OK"};
  for (int code = 0; code <= 6; ++code) EXPECT_EQ(EligibilityReason(code), reasons[code]);
  EXPECT_EQ(EligibilityReason(-1), "");
  EXPECT_EQ(EligibilityReason(7), "");
}

// Due only when the interval is positive and last + interval is below now. For example,
// Now-86401+86400 is Now-1, so the re-ask is due, while Now-86400+86400 equals Now, so it is not.
// INT64_MAX + 10 wraps to a negative sum, which lies below now. 0 + INT64_MAX stays large, so that
// case is not due.
TEST(ReAskDue, StrictlyAfterTheIntervalAndOnlyForPositiveIntervals) {
  const struct {
    std::int64_t now, last, interval;
    bool due;
  } cases[] = {
      {Now, Now - 86401, 86400, true},
      {Now, Now - 86400, 86400, false},  // exactly the interval: not yet
      {Now, 0, 0, false},                // interval 0 never re-asks
      {Now, 0, -5, false},
      {Now, INT64_MAX, 10, true},        // the sum wraps negative
      {Now, 0, INT64_MAX, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReAskDueAt(c.now, c.last, c.interval), c.due) << c.last << "+" << c.interval;
}

// Items must match exactly: " 101" with its space is not 101, and "1010" does not match 10. An
// empty list accepts any version.
TEST(ValidVersions, ExactItemsOfTheList) {
  const struct {
    const char* list;
    std::int64_t version;
    bool valid;
  } cases[] = {
      {"", 10, true},           {"100,101,105", 10, false}, {"100,101,105", 101, true},
      {"100,101,105", 105, true}, {"100,101,105", 1, false},  {"100, 101", 101, false},
      {"100, 101", 100, true},  {"-5,7", -5, true},          {"1010", 10, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsValidForVersionIn(c.list, c.version), c.valid) << c.list << " / " << c.version;
}

// Passes when the sizes differ by less than 100: 99 off passes and 100 off fails. -1 against 0 is
// 1 off. The extreme pairs must give false without overflowing, and the 5000000000 pair needs
// 64-bit sizes.
TEST(SizeTolerance, DifferenceBelowOneHundred) {
  const struct {
    std::int64_t actual, expected;
    bool ok;
  } cases[] = {
      {1000099, 1000000, true},
      {1000100, 1000000, false},
      {999901, 1000000, true},
      {999900, 1000000, false},
      {-1, 0, true},  // size query failed, SizeOfUpdateFile missing: difference 1
      {-1, 1000000, false},
      {INT64_MIN, INT64_MAX, false},  // no overflow at the ends of the range
      {INT64_MAX, INT64_MIN, false},
      {INT64_MAX, INT64_MAX - 99, true},
      {5000000000LL, 5000000050LL, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SizeWithinTolerance(c.actual, c.expected), c.ok) << c.actual << " vs " << c.expected;
}

// The flag chooses between the update file and the inform file. Only the name is kept: "dir\" and
// the drive's "C:" are both dropped. The expected size is the chosen file's own value.
TEST(SizeTarget, UpdateOrInformFile) {
  SizeTarget update = SizeTargetOf(false, "dir\\Setup2.exe", 1000, "News.rtf", 50);
  EXPECT_EQ(update.name, "Setup2.exe");
  EXPECT_EQ(update.expected, 1000);
  SizeTarget inform = SizeTargetOf(true, "Setup2.exe", 1000, "C:News.rtf", 50);
  EXPECT_EQ(inform.name, "News.rtf");
  EXPECT_EQ(inform.expected, 50);
}

}  // namespace
}  // namespace kv
