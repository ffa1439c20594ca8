// The file the signer check reads stays the file that is run: while the stub holds it,
// another program can neither write it, put another file in its place, rename it nor
// delete it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/test_programs.h"
#include "system/authenticode_win.h"
#include "system/files_win.h"

namespace {

TEST(HeldFile, NothingSwapsTheFileBetweenCheckAndUse) {
  const std::string folder = kvtest::FreshTempDir("held");
  const std::string path = folder + "Setup.exe";
  const std::string planted = folder + "Planted.exe";
  ASSERT_TRUE(kv::WriteStringToFile(path, "checked bytes"));
  ASSERT_TRUE(kv::WriteStringToFile(planted, "planted bytes"));
  {
    const kv::HeldFile held(path);
    ASSERT_TRUE(held.IsOpen());
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_FALSE(MoveFileExA(planted.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(MoveFileA(path.c_str(), (folder + "Moved.exe").c_str()));
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    // Reading it, as the extraction does, stays possible.
    EXPECT_EQ(kv::ReadFileToString(path), "checked bytes");
  }
  // Released, the file is free again.
  EXPECT_TRUE(DeleteFileA(path.c_str()));
  DeleteFileA(planted.c_str());
}

}  // namespace
