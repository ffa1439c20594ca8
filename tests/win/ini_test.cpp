// INI access through the system's profile functions: round trips, defaults,
// empty texts, number rules and the read buffer.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_programs.h"
#include "system/ini_win.h"

namespace {

// Fixture that gives each test its own INFO.ini path in a fresh temporary folder; the first test
// expects no file there yet. The folder path is joined straight to the name, and a later test
// finds the folder by cutting after the last backslash.
class IniWin : public ::testing::Test {
 protected:
  void SetUp() override { file_ = kvtest::FreshTempDir("ini") + "INFO.ini"; }
  std::string file_;
};

TEST_F(IniWin, StringRoundTripAndDefaults) {
  // Before any write there is no file, so the default comes back unchanged.
  EXPECT_EQ(kv::ReadIniString(file_, "Main", "Key", "dflt"), "dflt");  // no file
  ASSERT_TRUE(kv::WriteIniString(file_, "Main", "Key", "Value with spaces"));
  EXPECT_EQ(kv::ReadIniString(file_, "Main", "Key", "dflt"), "Value with spaces");
  // Section and key names match without regard to case: "main" and "KEY" find the value written
  // under "Main" and "Key".
  EXPECT_EQ(kv::ReadIniString(file_, "main", "KEY", "dflt"), "Value with spaces");
  EXPECT_EQ(kv::ReadIniString(file_, "Main", "Other", "dflt"), "dflt");   // no key
  EXPECT_EQ(kv::ReadIniString(file_, "Absent", "Key", "dflt"), "dflt");   // no section
  EXPECT_EQ(kv::ReadIniString(file_, "Main", "Other", ""), "");
}

// Writing an empty string keeps the key as "Key=" instead of removing it, so the read gives ""
// rather than the default. The raw file text is checked for both the line and the section header.
TEST_F(IniWin, EmptyValueKeepsTheKey) {
  ASSERT_TRUE(kv::WriteIniString(file_, "Main", "Key", "x"));
  ASSERT_TRUE(kv::WriteIniString(file_, "Main", "Key", ""));
  EXPECT_EQ(kv::ReadIniString(file_, "Main", "Key", "dflt"), "");  // present, empty
  const std::string text = kvtest::ReadWholeFile(file_);
  EXPECT_NE(text.find("Key="), std::string::npos) << text;
  EXPECT_NE(text.find("[Main]"), std::string::npos) << text;
}

TEST_F(IniWin, LongValueIsCutToTheBuffer) {
  const std::string longValue(12000, 'v');
  ASSERT_TRUE(kv::WriteIniString(file_, "Main", "Long", longValue));
  const std::string read = kv::ReadIniString(file_, "Main", "Long", "");
  // All 12000 characters are written, but the read is cut to IniBufferSize - 1 characters, which
  // leaves the last buffer slot for the terminator.
  EXPECT_EQ(read, std::string(kv::IniBufferSize - 1, 'v'));
}

// Each case rewrites the same key and reads it back with default -7, so -7 in the expected column
// marks text that is rejected as a whole number. Examples are trailing letters ("12abc"), a word
// and empty text. Both the "$" and "0x" prefixes read as hex (1F gives 31), leading spaces are
// skipped, and values up to the int64 maximum survive.
TEST_F(IniWin, IntegersFollowTheSwitchNumberRules) {
  const struct {
    const char* stored;
    std::int64_t expected;
  } cases[] = {
      {"12abc", -7}, {"$1F", 31},       {"0x1f", 31},   {"42", 42},
      {"  -5", -5},  {"3913228800", 3913228800LL},    {"TRUE", -7},
      {"", -7},      {"9223372036854775807", 9223372036854775807LL},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(kv::WriteIniString(file_, "Numbers", "N", c.stored));
    EXPECT_EQ(kv::ReadIniInt(file_, "Numbers", "N", -7), c.expected) << c.stored;
  }
  // A missing key returns the 64-bit default whole, not cut to 32 bits.
  EXPECT_EQ(kv::ReadIniInt(file_, "Numbers", "Missing", 3913228800LL), 3913228800LL);
}

// Negatives and values beyond the signed 32-bit range survive a write and read. The final string
// read shows that the last value is stored as plain decimal text.
TEST_F(IniWin, IntegerRoundTrip) {
  for (std::int64_t value : {0LL, -1LL, 3913228800LL, -3913228800LL, 4294967295LL}) {
    ASSERT_TRUE(kv::WriteIniInt(file_, "Numbers", "V", value));
    EXPECT_EQ(kv::ReadIniInt(file_, "Numbers", "V", 17), value);
  }
  EXPECT_EQ(kv::ReadIniString(file_, "Numbers", "V", ""), "4294967295");
}

// Every write replaces the file whole through a fresh copy beside it: the other keys
// stay, and no copy is left behind.
TEST_F(IniWin, WritesReplaceTheFileAndLeaveNoCopy) {
  ASSERT_TRUE(kv::WriteIniString(file_, "OriginalSetup", "VersionOriginal", "100"));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(kv::WriteIniInt(file_, "OriginalSetup", "Stamp", i));
  EXPECT_EQ(kv::ReadIniString(file_, "OriginalSetup", "VersionOriginal", ""), "100");
  EXPECT_EQ(kv::ReadIniInt(file_, "OriginalSetup", "Stamp", -1), 19);
  // The folder keeps its trailing backslash, so folder + "*" lists every entry beside the file.
  const std::string folder = file_.substr(0, file_.rfind('\\') + 1);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  std::vector<std::string> names;
  // FindFirstFileA also reports "." and "..", so those are skipped. Any copy left over from the 21
  // writes would then show up in names and fail the comparison.
  do {
    if (std::string(found.cFileName) != "." && std::string(found.cFileName) != "..")
      names.push_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  EXPECT_EQ(names, std::vector<std::string>{"INFO.ini"});
}

TEST_F(IniWin, UnwritableFileGivesFalse) {
  // file_ + ".d" is never created, so the write fails and returns false, and the read falls back
  // to its default.
  const std::string missingFolder = file_ + ".d\\no such folder\\INFO.ini";
  EXPECT_FALSE(kv::WriteIniString(missingFolder, "Main", "Key", "new"));
  EXPECT_EQ(kv::ReadIniString(missingFolder, "Main", "Key", "dflt"), "dflt");
}

}  // namespace
