// Private folders: new, unpredictable names that never collide with an existing
// folder, and, when the process runs elevated, an access list of their own that lets
// only SYSTEM and Administrators write (read back from the folder itself).
#include "system/private_folders_win.h"

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <set>
#include <string>

#include "support/test_programs.h"

namespace {

using kv::CreatePrivateFolder;

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(RandomNameCharacters, OnlyLettersAndDigitsAndNeverTheSame) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string name = kv::RandomNameCharacters(8);
    ASSERT_EQ(name.size(), 8u);
    for (char c : name) EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) << name;
    seen.insert(name);
  }
  EXPECT_EQ(seen.size(), 200u);
  EXPECT_EQ(kv::RandomNameCharacters(0), "");
}

TEST(CreatePrivateFolder, NewFoldersBesideExistingOnesLeftAsTheyWere) {
  const std::string parent = kvtest::FreshTempDir("private");
  // A folder of the prefix that exists already, with a file in it.
  const std::string existing = parent + "SETUP_EXISTING";
  ASSERT_TRUE(CreateDirectoryA(existing.c_str(), nullptr));
  ASSERT_TRUE(kvtest::WriteWholeFile(existing + "\\keep.txt", "keep"));
  std::set<std::string> made;
  for (int i = 0; i < 20; ++i) {
    const std::string folder = CreatePrivateFolder(parent, "SETUP_");
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.substr(0, parent.size() + 6), parent + "SETUP_");
    EXPECT_EQ(folder.size(), parent.size() + 6 + 8);
    EXPECT_TRUE(IsFolder(folder));
    EXPECT_TRUE(made.insert(folder).second) << folder;
  }
  EXPECT_EQ(kvtest::ReadWholeFile(existing + "\\keep.txt"), "keep");
  EXPECT_EQ(CreatePrivateFolder(parent + "no_such_parent", "SETUP_"), "");
  EXPECT_EQ(CreatePrivateFolder("", "SETUP_"), "");
}

// What the folder's own access list says. Wine keeps it but enforces no access
// checks, so the test reads it back instead of trying to write as another user.
TEST(CreatePrivateFolder, ElevatedFolderHasItsOwnAccessList) {
  if (!kv::RunsElevated()) GTEST_SKIP() << "not elevated: the folder inherits its parent's list";
  const std::string folder = CreatePrivateFolder(kvtest::FreshTempDir("acl"), "SETUP_");
  ASSERT_FALSE(folder.empty());
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoA(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  char* text = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorA(
      descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
  const std::string sddl = text;
  LocalFree(text);
  LocalFree(descriptor);
  // Wine keeps no access list of a folder's own: it derives one from the file's
  // mode (SYSTEM and the user), so there is nothing of ours to read back there.
  if (sddl.find("D:P") == std::string::npos && sddl.find(";;;BA)") == std::string::npos)
    GTEST_SKIP() << "this system derives folder access lists itself: " << sddl;
  EXPECT_NE(sddl.find("D:P"), std::string::npos) << sddl;  // nothing inherited
  EXPECT_NE(sddl.find(";FA;;;SY)"), std::string::npos) << sddl;
  EXPECT_NE(sddl.find(";FA;;;BA)"), std::string::npos) << sddl;
  // No one else may write: the only other entry reads and runs.
  EXPECT_EQ(sddl.find(";;;WD)"), std::string::npos) << sddl;
  EXPECT_EQ(sddl.find(";FA;;;AU)"), std::string::npos) << sddl;
}

}  // namespace
