// Registry reads of values the test creates: value texts by type, the buffer
// limit, root names and abbreviations.
#include <windows.h>

#include <gtest/gtest.h>

#include "system/registry_win.h"

namespace {

// Under HKEY_CURRENT_USER, so the fixture can create and delete it without elevation.
const char kSubkey[] = "Software\\Velodrin\\KavrinRegistryTest";

class RegistryWin : public ::testing::Test {
 protected:
  void SetUp() override {
    // Opens the key if an earlier run left it behind.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSubkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    RegCloseKey(key_);
    // RegDeleteKeyA removes only keys without subkeys; these tests create none below it.
    RegDeleteKeyA(HKEY_CURRENT_USER, kSubkey);
  }
  void Set(const char* name, DWORD type, const std::string& data) {
    // The data is stored with its explicit length, so embedded and terminating zeros are kept
    // exactly as the cases give them.
    ASSERT_EQ(RegSetValueExA(key_, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                             static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  }
  HKEY key_ = nullptr;
};

TEST_F(RegistryWin, ValueTextsByType) {
  Set("Text", REG_SZ, std::string("Hello\0", 6));
  Set("Expand", REG_EXPAND_SZ, std::string("%TEMP%\\x\0", 9));
  // Four 0xFF bytes must read as the unsigned decimal 4294967295.
  Set("Max", REG_DWORD, std::string("\xFF\xFF\xFF\xFF", 4));
  // Multi-strings are expected joined with "<0>", so "a\0b\0\0" gives "a<0>b".
  Set("Multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5));
  // A list holding only terminators gives "".
  Set("MultiEmpty", REG_MULTI_SZ, std::string("\0\0", 2));
  // Binary data is expected to read as text up to its first zero byte: "ab\0cd" gives "ab".
  Set("Binary", REG_BINARY, std::string("ab\0cd", 5));
  // The empty name is the key's default value.
  Set("", REG_SZ, std::string("default value\0", 14));

  const std::string path = std::string("HKEY_CURRENT_USER\\") + kSubkey;
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"Text", "Hello"},       {"Expand", "%TEMP%\\x"}, {"Max", "4294967295"},
      {"Multi", "a<0>b"},      {"MultiEmpty", ""},      {"Binary", "ab"},
      {"", "default value"},   {"Missing", "dflt"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kv::ReadRegValue(path, c.name, "dflt"), c.expected) << c.name;
}

TEST_F(RegistryWin, ValueLargerThanTheBufferGivesTheDefault) {
  // 20000 characters is more than RegBufferSize, and the expected result is the default, not a
  // cut-off text.
  std::string big(20000, 'r');
  big.push_back('\0');
  Set("Big", REG_SZ, big);
  // RegBufferSize - 1 characters plus the terminator fill the buffer exactly and must still be
  // read whole.
  std::string fits(kv::RegBufferSize - 1, 'f');
  fits.push_back('\0');
  Set("Fits", REG_SZ, fits);
  const std::string path = std::string("HKCU\\") + kSubkey;
  EXPECT_EQ(kv::ReadRegValue(path, "Big", "dflt"), "dflt");
  EXPECT_EQ(kv::ReadRegValue(path, "Fits", "dflt"), fits.substr(0, fits.size() - 1));
}

TEST_F(RegistryWin, PathsWithAndWithoutRoot) {
  Set("V", REG_SZ, std::string("here\0", 5));
  // The root must be optional, trimmed and matched without case. A missing or unrecognized root
  // falls back to HKEY_CURRENT_USER.
  const std::string paths[] = {
      std::string("HKEY_CURRENT_USER\\") + kSubkey,
      std::string("hkcu\\") + kSubkey,
      std::string(kSubkey),                              // no root: current user
      std::string("HKEY_PERFORMANCE_DATA\\") + kSubkey,  // unknown root: current user
      std::string("  HKCU\\") + kSubkey + "  ",
  };
  for (const std::string& path : paths) EXPECT_EQ(kv::ReadRegValue(path, "V", "-"), "here") << path;
  // The key exists only under HKEY_CURRENT_USER, so HKLM gives the default.
  EXPECT_EQ(kv::ReadRegValue(std::string("HKLM\\") + kSubkey, "V", "-"), "-");
  EXPECT_EQ(kv::ReadRegValue(std::string("HKCU\\") + kSubkey + "\\Missing", "V", "-"), "-");
}

// Every name that is not one of the listed roots or abbreviations maps to HKEY_CURRENT_USER,
// HKEY_PERFORMANCE_DATA included.
TEST(RegRootKey, NamesAndAbbreviations) {
  const struct {
    const char* name;
    HKEY root;
  } cases[] = {
      {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},     {"HKCR", HKEY_CLASSES_ROOT},
      {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},     {"hkcu", HKEY_CURRENT_USER},
      {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},   {"HkLm", HKEY_LOCAL_MACHINE},
      {"HKEY_USERS", HKEY_USERS},                   {"HKU", HKEY_USERS},
      {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG}, {"HKCC", HKEY_CURRENT_CONFIG},
      {"HKEY_DYN_DATA", HKEY_DYN_DATA},             {"HKDD", HKEY_DYN_DATA},
      {"HKEY_PERFORMANCE_DATA", HKEY_CURRENT_USER}, {"Software", HKEY_CURRENT_USER},
  };
  for (const auto& c : cases) EXPECT_EQ(kv::RegRootKey(c.name), c.root) << c.name;
}

TEST(SplitRegPath, RootKeyAndSubkey) {
  kv::RegKeyPath split = kv::SplitRegPath("hklm\\Software\\X");
  EXPECT_EQ(split.root, HKEY_LOCAL_MACHINE);
  EXPECT_EQ(split.subkey, "Software\\X");
  split = kv::SplitRegPath("HKCU");
  EXPECT_EQ(split.root, HKEY_CURRENT_USER);
  EXPECT_EQ(split.subkey, "");
  // An unrecognized root is still removed from the subkey: "HKEY_PERFORMANCE_DATA\X" splits into
  // HKEY_CURRENT_USER and "X".
  split = kv::SplitRegPath("HKEY_PERFORMANCE_DATA\\X");
  EXPECT_EQ(split.root, HKEY_CURRENT_USER);
  EXPECT_EQ(split.subkey, "X");
}

TEST(ReadRegValue, SystemValue) {
  // The system folder value exists on every installation.
  const std::string root = kv::ReadRegValue(
      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot", "");
  char windows[MAX_PATH] = {};
  GetWindowsDirectoryA(windows, sizeof(windows));
  // Compared without case because the stored value and GetWindowsDirectoryA may differ only in
  // letter case.
  EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, root.c_str(), -1, windows, -1),
            CSTR_EQUAL)
      << root << " vs " << windows;
}

}  // namespace
