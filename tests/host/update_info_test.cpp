// Rules of the INFO and ORIGINAL files: key tables, number and flag rules, overrides
// with their list form, agent seconds and their readable form, file names.
#include "agent/update_info.h"
#include "agent/agent_state.h"

#include <gtest/gtest.h>

#include "agent/agent_requests.h"

namespace kv {
namespace {

// Every test starts from a fresh process's overrides with no "/TRANSIENTx=" list.
class Overrides : public ::testing::Test {
 protected:
  // Clearing the text and then resetting leaves nothing for the next first access to apply; as
  // TransientListAppliedBeforeFirstUse shows, a list set at that point would be applied on the
  // first access after the reset.
  void SetUp() override {
    SetTransientOverridesText("");
    ResetUpdateOverrides();
  }
  // The overrides are process state, so the same clearing runs after the test and no slot or list
  // carries into the tests that follow.
  void TearDown() override {
    SetTransientOverridesText("");
    ResetUpdateOverrides();
  }
};

// Override slots 1 to 7 belong to the seven NewSetup flags checked here, and slot 0 to none of
// them, since ConfirmBeforeProbe reads it. Keys with NoOverride, such as RemoveStartUpShortcut,
// are decided by the file alone.
TEST(AgentKeys, TablesCarryTheFileLayout) {
  const AgentKey& rcbd = InfoKeyDef(InfoKey::RequestConfirmationBeforeDownload);
  EXPECT_STREQ(rcbd.section, "NewSetup");
  EXPECT_STREQ(rcbd.name, "RequestConfirmationBeforeDownload");
  EXPECT_EQ(rcbd.type, IniValueType::Flag);
  EXPECT_EQ(rcbd.overrideIndex, 1);
  EXPECT_EQ(InfoKeyDef(InfoKey::RequestConfirmationBeforeDownloadForce).overrideIndex, 6);
  EXPECT_EQ(InfoKeyDef(InfoKey::RequestConfirmationBeforeInstall).overrideIndex, 2);
  EXPECT_EQ(InfoKeyDef(InfoKey::RequestConfirmationBeforeInstallForce).overrideIndex, 7);
  EXPECT_EQ(InfoKeyDef(InfoKey::BackgroundUpdate).overrideIndex, 3);
  EXPECT_EQ(InfoKeyDef(InfoKey::InformFinish).overrideIndex, 4);
  EXPECT_EQ(InfoKeyDef(InfoKey::RestartProcess).overrideIndex, 5);
  EXPECT_EQ(InfoKeyDef(InfoKey::RemoveStartUpShortcut).overrideIndex, NoOverride);
  EXPECT_STREQ(InfoKeyDef(InfoKey::AutoInform).section, "General");
  EXPECT_STREQ(InfoKeyDef(InfoKey::NameOfInformFile).section, "AutoInform");
  // Defaults are kept as text and parsed by the key's type only when read, so "360" is what
  // IntegerValue gives AutoInformW on unreadable text.
  EXPECT_STREQ(InfoKeyDef(InfoKey::AutoInformW).defaultValue, "360");
  EXPECT_STREQ(InfoKeyDef(InfoKey::Sha256OfUpdateFile).section, "NewSetup");
  EXPECT_STREQ(InfoKeyDef(InfoKey::Sha256OfInformFile).section, "AutoInform");

  EXPECT_EQ(OriginalKeyDef(OriginalKey::ProbeSecondsLast).type, IniValueType::Int64);
  EXPECT_EQ(OriginalKeyDef(OriginalKey::ReAskSecondsInterval).type, IniValueType::Int64);
  EXPECT_EQ(OriginalKeyDef(OriginalKey::VersionOriginal).type, IniValueType::Int32);
  EXPECT_STREQ(OriginalKeyDef(OriginalKey::TargetDir).section, "Directories");
  EXPECT_STREQ(OriginalKeyDef(OriginalKey::CheckforNewUpdateLink).section, "UnInstall");
  EXPECT_STREQ(OriginalKeyDef(OriginalKey::BtnText).defaultValue,
               "|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|");
  EXPECT_STREQ(OriginalKeyDef(OriginalKey::FontName).defaultValue, "Tahoma");
  EXPECT_STREQ(OriginalKeyDef(OriginalKey::FontSize).defaultValue, "8");
  // The readable copy of a key is its name with "__" in front.
  EXPECT_EQ(ReadableCopyKey(OriginalKeyDef(OriginalKey::ProbeSecondsLast)), "__ProbeSecondsLast");
}

// Int64 keys read the whole decimal number. Int32 keys keep its low 32 bits as signed, so
// 3913228800 - 4294967296 = -381738496. Text that is not wholly a decimal number gives the key's
// default, 0 or 360 here.
TEST(AgentValues, NumbersByType) {
  const AgentKey& last = OriginalKeyDef(OriginalKey::ProbeSecondsLast);
  const AgentKey& version = OriginalKeyDef(OriginalKey::VersionOriginal);
  const AgentKey& width = InfoKeyDef(InfoKey::AutoInformW);
  const struct {
    const AgentKey* key;
    const char* stored;
    std::int64_t expected;
  } cases[] = {
      {&last, "3913228800", 3913228800LL},       // does not fit 32 bits: read whole
      {&last, "-1", -1},
      {&last, "12abc", 0},                       // not a number: the default
      {&version, "3913228800", -381738496},      // low 32 bits, signed
      {&version, "101", 101},
      {&version, "", 0},
      {&version, "$1F", 0},                      // decimal only
      {&width, "oops", 360},
      {&width, "500", 500},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IntegerValue(*c.key, c.stored), c.expected) << c.key->name << "=" << c.stored;
}

// Only the exact text "1" is true: a leading blank, a leading zero, words and other digits all
// read as false, and IsAutoInformValue likewise accepts only 1.
TEST_F(Overrides, FlagsAreExactlyOne) {
  const AgentKey& rcbd = InfoKeyDef(InfoKey::RequestConfirmationBeforeDownload);
  for (const char* falseText : {"yes", "01", "true", "", "0", " 1", "2"})
    EXPECT_FALSE(FlagValue(rcbd, falseText)) << falseText;
  EXPECT_TRUE(FlagValue(rcbd, "1"));
  EXPECT_TRUE(IsAutoInformValue(1));
  EXPECT_FALSE(IsAutoInformValue(2));
  EXPECT_FALSE(IsAutoInformValue(0));
}

// A set slot replaces the file's flag altogether and follows the same exactly-1 rule;
// OverrideNotSet hands the decision back to the file text.
TEST_F(Overrides, SetByteDecidesOverTheFile) {
  const AgentKey& rcbd = InfoKeyDef(InfoKey::RequestConfirmationBeforeDownload);
  const AgentKey& remove = InfoKeyDef(InfoKey::RemoveStartUpShortcut);
  SetUpdateOverride(1, 0);
  EXPECT_FALSE(FlagValue(rcbd, "1"));
  SetUpdateOverride(1, 1);
  EXPECT_TRUE(FlagValue(rcbd, "0"));
  SetUpdateOverride(1, 7);  // any set value other than 1 is false
  EXPECT_FALSE(FlagValue(rcbd, "1"));
  SetUpdateOverride(1, OverrideNotSet);
  EXPECT_TRUE(FlagValue(rcbd, "1"));
  EXPECT_TRUE(FlagValue(remove, "1"));  // no override
}

TEST_F(Overrides, EncodeAndDecode) {
  // One number for each of the slots 0 to 7, with an unset slot written as 255, and the delimiter
  // before, between and after them.
  EXPECT_EQ(EncodeOverrides(), "|255|255|255|255|255|255|255|255|");
  SetUpdateOverride(1, 0);
  SetUpdateOverride(5, 1);
  EXPECT_EQ(EncodeOverrides(), "|255|0|255|255|255|1|255|255|");

  // The first character is taken as the delimiter, and item i goes to slot i. Items that are not
  // numbers, and slots past the last item, keep their values.
  DecodeOverrides("|1|x|");
  EXPECT_EQ(UpdateOverride(0), 1);
  EXPECT_EQ(UpdateOverride(1), 0);  // not a number: unchanged
  EXPECT_EQ(UpdateOverride(5), 1);  // missing: unchanged
  // True because slot 0 now holds exactly 1.
  EXPECT_TRUE(ConfirmBeforeProbe());

  // Each number is cut to its low byte: 513 = 2 * 256 + 1 gives 1, and -1 gives 255. The empty
  // item between ",," leaves slot 1 at 0.
  DecodeOverrides(",2,,513,-1,");  // another delimiter; 513 -> 1, -1 -> 255
  EXPECT_EQ(UpdateOverride(0), 2);
  EXPECT_EQ(UpdateOverride(1), 0);
  EXPECT_EQ(UpdateOverride(2), 1);
  EXPECT_EQ(UpdateOverride(3), 255);
  EXPECT_FALSE(ConfirmBeforeProbe());

  // Empty text and a lone delimiter change nothing, as the encoded list below shows.
  DecodeOverrides("");
  DecodeOverrides("|");
  EXPECT_EQ(EncodeOverrides(), "|2|0|1|255|255|1|255|255|");
  // Slot 8 is past the last slot, so it reads as not set, and a negative slot given to
  // SetUpdateOverride changes nothing.
  EXPECT_EQ(UpdateOverride(8), OverrideNotSet);
  SetUpdateOverride(-1, 1);  // ignored
  EXPECT_EQ(EncodeOverrides(), "|2|0|1|255|255|1|255|255|");
}

// Encoding and then decoding after a reset restores every slot, so the restart list carries the
// whole override state.
TEST_F(Overrides, RoundTripThroughTheRestartList) {
  SetUpdateOverride(0, 1);
  SetUpdateOverride(3, 0);
  SetUpdateOverride(7, 1);
  const std::string list = EncodeOverrides();
  ResetUpdateOverrides();
  DecodeOverrides(list);
  EXPECT_EQ(EncodeOverrides(), list);
}

// The list is applied on the first access after the reset, which here is the read of slot 0.
TEST_F(Overrides, TransientListAppliedBeforeFirstUse) {
  SetTransientOverridesText("|1|0|");
  ResetUpdateOverrides();
  EXPECT_EQ(UpdateOverride(0), 1);
  EXPECT_EQ(UpdateOverride(1), 0);
  // A controller value set afterwards stays: the list is applied once only.
  SetUpdateOverride(0, 0);
  EXPECT_EQ(UpdateOverride(0), 0);
  EXPECT_EQ(EncodeOverrides(), "|0|0|255|255|255|255|255|255|");
}

// When a write is the first access, the list is applied before the write, so slot 1 ends with the
// written 0 while slot 0 keeps the list's 1.
TEST_F(Overrides, TransientListNeverOverwritesAnEarlierSet) {
  SetTransientOverridesText("|1|1|");
  ResetUpdateOverrides();
  SetUpdateOverride(1, 0);  // first access applies the list, then sets
  EXPECT_EQ(UpdateOverride(0), 1);
  EXPECT_EQ(UpdateOverride(1), 0);
}

// Both values are process-wide. The test expects Idle at its start and leaves Idle and true behind
// for other tests.
TEST(AgentState, ValuesKeptForTheProcess) {
  EXPECT_EQ(AgentState(), AgentActivity::Idle);
  SetAgentState(AgentActivity::RunningSetup);
  EXPECT_EQ(AgentState(), AgentActivity::RunningSetup);
  SetAgentState(AgentActivity::Idle);
  EXPECT_TRUE(ShotAllowed());
  SetShotAllowed(false);
  EXPECT_FALSE(ShotAllowed());
  SetShotAllowed(true);
}

// Agent seconds count from 30-DEC-1899 00:00:00, which is the text for 0. 2024-01-01 lies 45,292
// days later, and 45292 * 86400 = 3913228800.
TEST(AgentSeconds, EpochAndReadableForm) {
  DateTime newYear;
  newYear.year = 2024, newYear.month = 1, newYear.day = 1;
  EXPECT_EQ(DateTimeToSeconds(newYear), 3913228800LL);  // 45,292 days

  // 3918807910 - 3913228800 = 5579110 seconds. That is 64 whole days (5529600) from 1 January,
  // reaching 5 March, and the 49510 seconds left are 13:45:10. The second argument only separates
  // the time fields.
  EXPECT_EQ(AgentSecondsText(3918807910LL, ":"), "05-MAR-2024  13:45:10");
  EXPECT_EQ(AgentSecondsText(3918807910LL, "."), "05-MAR-2024  13.45.10");
  EXPECT_EQ(AgentSecondsText(0, ":"), "30-DEC-1899  00:00:00");
  // Negative seconds count back from the epoch, so -1 is the last second of the day before it.
  EXPECT_EQ(AgentSecondsText(-1, ":"), "29-DEC-1899  23:59:59");
  EXPECT_EQ(AgentSecondsText(3913228800LL - 1, ":"), "31-DEC-2023  23:59:59");
  // 59 days after 1 January land on 29 February because 2024 is a leap year.
  EXPECT_EQ(AgentSecondsText(3913228800LL + 59 * 86400, ":"), "29-FEB-2024  00:00:00");
}

TEST(AgentSeconds, RoundTripAndClamp) {
  // Each value survives the trip to a DateTime and back, including one 600000 days before the
  // epoch. Seconds beyond the date range clamp to the first second of year 1 or the last second of
  // year 9999.
  for (std::int64_t s : {0LL, 86399LL, 3913228800LL, 3918807910LL, -86400LL * 600000}) {
    const DateTime dt = DateTimeOfAgentSeconds(s);
    EXPECT_EQ(DateTimeToSeconds(dt), s) << s;
  }
  EXPECT_EQ(AgentSecondsText(INT64_MAX, ":"), "31-DEC-9999  23:59:59");
  EXPECT_EQ(AgentSecondsText(INT64_MIN, ":"), "01-JAN-0001  00:00:00");
}

// Only listed keys have a default text. The lookup is case-sensitive, so "S3" and unlisted keys
// such as "s2" or "s36" give empty text.
TEST(AgentTexts, DefaultsTable) {
  const struct {
    const char* key;
    const char* text;
  } cases[] = {
      {"s3", "File Download Aborted!"},  {"s4", "File not Found!"},
      {"s5", "Unable to Download File!"}, {"s31", "Downloading INFO File..."},
      {"s32", "Downloading UPDATE File..."}, {"s33", "Downloading INFORM File..."},
      {"s34", "New Version"},            {"s35", "Download"},
      {"s2", ""}, {"s16", ""}, {"S3", ""}, {"s36", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AutoUpdateTextDefault(c.key), c.text) << c.key;
}

// The ORIGINAL and download names use the INFO name's part before its first dot, after any folder
// or drive prefix is dropped; "Product.beta.info" gives Product.original and Product.downloads\.
// The local folder is joined with exactly one backslash whether or not it ends in one.
TEST(AgentFiles, InfoAndOriginalPaths) {
  EXPECT_EQ(InfoFilePathFor("C:\\App", "App.info"), "C:\\App\\App.info");
  EXPECT_EQ(OriginalFilePathFor("C:\\App\\", "App.info"), "C:\\App\\App.original");
  EXPECT_EQ(OriginalFilePathFor("C:\\App", "Product.beta.info"), "C:\\App\\Product.original");
  EXPECT_EQ(InfoFilePathFor("C:\\App", "D:\\web\\Product.info"), "C:\\App\\Product.info");
  EXPECT_EQ(OriginalFilePathFor("C:\\App", "D:Product"), "C:\\App\\Product.original");
  EXPECT_EQ(DownloadFolderFor("C:\\App", "Product.beta.info"), "C:\\App\\Product.downloads\\");
  EXPECT_EQ(DownloadFolderFor("C:\\App\\", "D:\\web\\App.info"), "C:\\App\\App.downloads\\");
}

TEST(AgentFiles, NamesFromTheInfoFile) {
  // The names the agent owns; a name from the INFO file that matches any of them is refused.
  const std::vector<std::string> own = {"Agent.exe", "X_Agent.exe", "App.info", "App.original",
                                        "X_Agent.log"};
  // The part after the last backslash or drive colon is kept and then checked, and a refused
  // result comes back empty.
  EXPECT_EQ(AgentFileNameFromInfo("sub\\Setup.exe", own), "Setup.exe");
  EXPECT_EQ(AgentFileNameFromInfo("C:Setup.exe", own), "Setup.exe");
  EXPECT_EQ(AgentFileNameFromInfo("a/b.exe", own), "");  // a slash is refused, not cut
  EXPECT_EQ(AgentFileNameFromInfo("sub\\App.info", own), "");

  const struct {
    const char* name;
    bool refused;
  } cases[] = {
      {"Setup2.exe", false}, {"News.rtf", false},  {"", true},          {"  ", true},
      {"a/b.exe", true},     {"a\\b.exe", true},   {"C:x.exe", true},   {"*.exe", true},
      {"Setup?.exe", true},  {"..", true},         {"Setup..exe", true}, {"agent.EXE", true},
      {"X_AGENT.exe", true}, {"App.info", true},   {"app.original", true}, {"x_agent.log", true},
      // the system drops trailing dots and blanks: these name the agent's own files
      {"App.original.", true}, {"Agent.exe ", true}, {"App.info. .", true},
      {"News.rtf.", true},
      // devices
      {"NUL", true},           {"con.rtf", true},  {"CONSOLE.rtf", false},
  };
  // Names are compared with the own names without regard to case. Refused as well are empty or
  // blank names, path signs, wildcards, "..", a doubled dot, a trailing dot or blank (News.rtf.
  // too, although News.rtf passes), and device names with or without an extension; CONSOLE is not
  // a device.
  for (const auto& c : cases)
    EXPECT_EQ(IsRefusedAgentFileName(c.name, own), c.refused) << "[" << c.name << "]";
  // The refusal text quotes the refused name.
  EXPECT_NE(RefusedFileNameText("a/b").find("a/b"), std::string::npos);
}

}  // namespace
}  // namespace kv
