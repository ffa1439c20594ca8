// The setup run's temporary folders: the SETUP_ folder is made once and kept until it
// is removed (a second call gives the same folder, a second removal does nothing, the
// next call makes a new one), and the search for a roomier drive, which leaves no
// probe behind and never touches a C:\TEMP that was there before.
#include "package/temp_folders_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/test_programs.h"
#include "system/files_win.h"

namespace {

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The names in folder ("." and ".." left out), in the order the system lists them.
std::string Listing(const std::string& folder) {
  std::string names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = found.cFileName;
    if (name != "." && name != "..") names += name + "|";
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

TEST(SetupTempFolder, MadeOnceKeptUntilRemovedThenNew) {
  const std::string first = kv::GetSetupTempFolder();
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(IsFolder(first));
  const std::string temp = kv::SystemTempPath();
  EXPECT_EQ(first.rfind(temp + "SETUP_", 0), 0u) << first << " in " << temp;
  EXPECT_EQ(first.size(), temp.size() + 6 + 8) << first;  // "SETUP_" and 8 characters

  // A second call (the setup run, then the main window) gives the same folder.
  ASSERT_TRUE(kvtest::WriteWholeFile(first + "\\engine.exe", "x"));
  EXPECT_EQ(kv::GetSetupTempFolder(), first);
  EXPECT_TRUE(IsFolder(first));

  kv::RemoveSetupTempFolder();
  EXPECT_FALSE(IsFolder(first));
  kv::RemoveSetupTempFolder();  // a second removal has nothing left to do

  // After a removal a new folder is made, never the old one again.
  ASSERT_TRUE(CreateDirectoryA(first.c_str(), nullptr));
  ASSERT_TRUE(kvtest::WriteWholeFile(first + "\\planted.txt", "keep"));
  const std::string second = kv::GetSetupTempFolder();
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second, first);
  EXPECT_TRUE(IsFolder(second));
  kv::RemoveSetupTempFolder();
  EXPECT_FALSE(IsFolder(second));
  EXPECT_EQ(kvtest::ReadWholeFile(first + "\\planted.txt"), "keep");
  DeleteFileA((first + "\\planted.txt").c_str());
  RemoveDirectoryA(first.c_str());
}

TEST(AltTempRoot, WithoutARoomierDriveNoneAndNoProbeLeft) {
  for (const char* root : {"D:\\", "E:\\"}) {
    if (GetDriveTypeA(root) == DRIVE_FIXED) GTEST_SKIP() << root << " is a fixed drive here";
  }
  ASSERT_EQ(GetDriveTypeA(kv::SystemTempPath().substr(0, 3).c_str()), DRIVE_FIXED);
  ASSERT_EQ(kv::SystemTempPath().substr(0, 2), "C:") << "the probe of C is the temp drive's";
  const std::string probeRoot = "C:\\TEMP";
  const bool hadRoot = IsFolder(probeRoot);

  // Called twice: once with C:\TEMP missing or as it is, once with a file of its own in it.
  EXPECT_FALSE(kv::FindAltTempRoot());
  EXPECT_EQ(IsFolder(probeRoot), hadRoot) << "the probe left or took C:\\TEMP";
  if (!hadRoot) {
    ASSERT_TRUE(CreateDirectoryA(probeRoot.c_str(), nullptr));
  }
  ASSERT_TRUE(kvtest::WriteWholeFile(probeRoot + "\\kept.txt", "kept"));
  const std::string before = Listing(probeRoot);
  EXPECT_FALSE(kv::FindAltTempRoot());
  EXPECT_EQ(Listing(probeRoot), before);
  EXPECT_EQ(kvtest::ReadWholeFile(probeRoot + "\\kept.txt"), "kept");

  // Without a root there is no alternative folder, however often it is asked for.
  EXPECT_EQ(kv::GetAltTempFolder(), "");
  EXPECT_EQ(kv::GetAltTempFolder(), "");
  kv::RemoveAltTempFolder();

  DeleteFileA((probeRoot + "\\kept.txt").c_str());
  if (!hadRoot) RemoveDirectoryA(probeRoot.c_str());
}

}  // namespace
