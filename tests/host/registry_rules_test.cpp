// Registry path and value rules: root names, path splitting, value texts.
#include <gtest/gtest.h>

#include "system/registry.h"

namespace kv {
namespace {

// Builds the string from an explicit length so that embedded NUL bytes stay in the value; a plain
// const char* argument would end at the first NUL.
std::string Bytes(const char* data, std::size_t size) { return std::string(data, size); }

// Full root names and their abbreviations match in any case. Any name not known, including
// HKEY_PERFORMANCE_DATA, the empty string and "HKLM " with its trailing blank, falls back to
// CurrentUser.
TEST(RegRootOfName, NamesAndAbbreviationsIgnoringCase) {
  const struct {
    const char* name;
    RegRoot root;
  } cases[] = {
      {"HKEY_CLASSES_ROOT", RegRoot::ClassesRoot},   {"hkcr", RegRoot::ClassesRoot},
      {"HKEY_CURRENT_USER", RegRoot::CurrentUser},   {"HKCU", RegRoot::CurrentUser},
      {"hkey_local_machine", RegRoot::LocalMachine}, {"HkLm", RegRoot::LocalMachine},
      {"HKEY_USERS", RegRoot::Users},                {"HKU", RegRoot::Users},
      {"HKEY_CURRENT_CONFIG", RegRoot::CurrentConfig}, {"hkcc", RegRoot::CurrentConfig},
      {"HKEY_DYN_DATA", RegRoot::DynData},           {"HKDD", RegRoot::DynData},
      {"HKEY_PERFORMANCE_DATA", RegRoot::CurrentUser}, {"HKXX", RegRoot::CurrentUser},
      {"", RegRoot::CurrentUser},                    {"HKLM ", RegRoot::CurrentUser},
  };
  // Streaming c.name into the failure message shows which row of the table failed.
  for (const auto& c : cases) EXPECT_EQ(RegRootOfName(c.name), c.root) << c.name;
}

// Surrounding blanks and line ends are trimmed. An unknown first part such as HKXX or
// HKEY_PERFORMANCE_DATA is still taken off the subkey and maps to CurrentUser, while a path with
// no root part, like Software\Vendor\Key, keeps all of its text as the subkey.
TEST(SplitRegPathText, RootAndSubkey) {
  const struct {
    const char* path;
    RegRoot root;
    const char* subkey;
  } cases[] = {
      {"hklm\\Software\\X", RegRoot::LocalMachine, "Software\\X"},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
       RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion"},
      {"HKCU", RegRoot::CurrentUser, ""},
      {"HKU", RegRoot::Users, ""},
      {"HKEY_PERFORMANCE_DATA\\X", RegRoot::CurrentUser, "X"},
      {"HKXX\\Software", RegRoot::CurrentUser, "Software"},
      {"Software\\Vendor\\Key", RegRoot::CurrentUser, "Software\\Vendor\\Key"},
      {"  HKCR\\.txt \r\n", RegRoot::ClassesRoot, ".txt"},
      {"", RegRoot::CurrentUser, ""},
  };
  for (const auto& c : cases) {
    const RegPath split = SplitRegPathText(c.path);
    EXPECT_EQ(split.root, c.root) << c.path;
    EXPECT_EQ(split.subkey, c.subkey) << c.path;
  }
}

// Four bytes read as a little-endian unsigned number: 01 02 00 00 gives 1 + 2*256 = 513, and four
// FF bytes give 4294967295 rather than -1.
TEST(RegValueText, DwordIsUnsignedDecimal) {
  EXPECT_EQ(RegValueText(RegTypeDword, Bytes("\xFF\xFF\xFF\xFF", 4)), "4294967295");
  EXPECT_EQ(RegValueText(RegTypeDword, Bytes("\x01\x02\x00\x00", 4)), "513");
  EXPECT_EQ(RegValueText(RegTypeDword, Bytes("\x00\x00\x00\x00", 4)), "0");
  // A DWORD of another size reads as text up to its first NUL.
  EXPECT_EQ(RegValueText(RegTypeDword, Bytes("AB\0", 3)), "AB");
  // Five bytes, one more than a DWORD holds, so the digits come back as text and are not read as
  // the value of their bytes.
  EXPECT_EQ(RegValueText(RegTypeDword, Bytes("41\0\0\0", 5)), "41");
}

// Each NUL between strings becomes "<0>" and the closing terminator is dropped, so the empty
// string between "one" and "two" shows as a second marker. Two NULs alone give "", and text with
// no NUL passes through whole.
TEST(RegValueText, MultiStringJoinedWithMarker) {
  EXPECT_EQ(RegValueText(RegTypeMultiSz, Bytes("a\0b\0\0", 5)), "a<0>b");
  EXPECT_EQ(RegValueText(RegTypeMultiSz, Bytes("one\0\0two\0\0", 10)), "one<0><0>two");
  EXPECT_EQ(RegValueText(RegTypeMultiSz, Bytes("\0\0", 2)), "");
  EXPECT_EQ(RegValueText(RegTypeMultiSz, Bytes("a\0", 2)), "a");
  EXPECT_EQ(RegValueText(RegTypeMultiSz, Bytes("abc", 3)), "abc");
}

// Every other type, here numbered 1, 2 and 3, is cut at its first NUL, so the binary bytes 01 02
// 00 03 yield only their first two. Without any NUL the whole text is returned.
TEST(RegValueText, OtherTypesUpToFirstNul) {
  EXPECT_EQ(RegValueText(1, Bytes("Hello\0", 6)), "Hello");               // REG_SZ
  EXPECT_EQ(RegValueText(2, Bytes("%TEMP%\\x\0", 9)), "%TEMP%\\x");      // REG_EXPAND_SZ
  EXPECT_EQ(RegValueText(3, Bytes("\x01\x02\x00\x03", 4)), "\x01\x02");  // REG_BINARY
  EXPECT_EQ(RegValueText(1, ""), "");
  EXPECT_EQ(RegValueText(1, "no terminator"), "no terminator");
}

}  // namespace
}  // namespace kv
