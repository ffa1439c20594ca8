// Libraries bound at run time come from the system folder only: a DLL lying
// beside the program, under a system library's name or a name of its own, is
// never loaded.
#include "system/system_libraries_win.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_programs.h"

namespace {

using kv::LoadSystemLibrary;
using kv::SystemLibraryProc;

std::string PlantedDll() { return kvtest::BinaryDir() + "planted.dll"; }

// Plants the recording DLL beside this program as name; removes it afterwards.
class PlantedBeside {
 public:
  explicit PlantedBeside(const std::string& name)
      : path_(kvtest::BinaryDir() + name), record_(path_ + ".loaded") {
    DeleteFileA(record_.c_str());
    ok_ = CopyFileA(PlantedDll().c_str(), path_.c_str(), FALSE) != FALSE;
  }
  ~PlantedBeside() {
    DeleteFileA(path_.c_str());
    DeleteFileA(record_.c_str());
  }
  bool ok() const { return ok_; }
  bool loaded() const { return GetFileAttributesA(record_.c_str()) != INVALID_FILE_ATTRIBUTES; }
  const std::string& path() const { return path_; }

 private:
  std::string path_, record_;
  bool ok_ = false;
};

TEST(SystemLibraryProc, FindsAndMisses) {
  FARPROC tick = SystemLibraryProc("kernel32.dll", "GetTickCount");
  ASSERT_NE(tick, nullptr);
  EXPECT_EQ(tick, GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount"));
  EXPECT_EQ(SystemLibraryProc("kernel32.dll", "NoSuchFunctionKv"), nullptr);
  EXPECT_EQ(SystemLibraryProc("no_such_library_kv.dll", "GetTickCount"), nullptr);
}

TEST(LoadSystemLibrary, TakesTheSystemCopyOfALibraryPlantedBesideTheProgram) {
  kv::RestrictDllSearch();
  PlantedBeside planted("wininet.dll");
  ASSERT_TRUE(planted.ok());
  HMODULE library = LoadSystemLibrary("wininet.dll");
  ASSERT_NE(library, nullptr);
  EXPECT_NE(GetProcAddress(library, "InternetOpenUrlA"), nullptr);
  EXPECT_FALSE(planted.loaded());
}

TEST(LoadSystemLibrary, NeverLoadsALibraryThatOnlyLiesBesideTheProgram) {
  kv::RestrictDllSearch();
  PlantedBeside planted("kv_only_here.dll");
  ASSERT_TRUE(planted.ok());
  EXPECT_EQ(LoadSystemLibrary("kv_only_here.dll"), nullptr);
  EXPECT_FALSE(planted.loaded());
  // The planted file itself is a loadable library: loaded by its path it records that.
  HMODULE direct = LoadLibraryA(planted.path().c_str());
  ASSERT_NE(direct, nullptr);
  FreeLibrary(direct);
  EXPECT_TRUE(planted.loaded());
}

}  // namespace
