// File rules: DOS dates, write chunks, base names, free-space folders, the
// self-removal batch text and drive letters.
#include <gtest/gtest.h>

#include "system/file_rules.h"
#include "system/text.h"

namespace kv {
namespace {

TEST(DosDateTime, PacksDateHighAndTimeLow) {
  DateTime dt;
  dt.year = 2004; dt.month = 3; dt.day = 5;
  dt.hour = 12; dt.minute = 34; dt.second = 56;
  const std::uint32_t packed = PackDosDateTime(dt);
  EXPECT_EQ(packed >> 16, (24u << 9) | (3u << 5) | 5u);
  EXPECT_EQ(packed & 0xFFFF, (12u << 11) | (34u << 5) | 28u);
  const DateTime back = UnpackDosDateTime(packed);
  EXPECT_EQ(back.year, 2004);
  EXPECT_EQ(back.month, 3);
  EXPECT_EQ(back.day, 5);
  EXPECT_EQ(back.hour, 12);
  EXPECT_EQ(back.minute, 34);
  EXPECT_EQ(back.second, 56);
}

TEST(DosDateTime, OddSecondsAndLimits) {
  DateTime dt;
  dt.year = 1980; dt.month = 1; dt.day = 1;
  dt.second = 59;
  EXPECT_EQ(UnpackDosDateTime(PackDosDateTime(dt)).second, 58);
  dt.year = 2107; dt.month = 12; dt.day = 31; dt.hour = 23; dt.minute = 59;
  EXPECT_EQ(PackDosDateTime(dt), 0xFF9FBF7Du);
}

TEST(WriteChunkSize, WholeUpToOneMebibyteThenATenth) {
  const struct {
    std::size_t length, chunk;
  } cases[] = {
      {0, 0},
      {1000, 1000},
      {1048576, 1048576},
      {1048577, 104858},
      {5000000, 500000},
      {10485760, 1048576},
      {20000000, 1048576},
  };
  for (const auto& c : cases) EXPECT_EQ(WriteChunkSize(c.length), c.chunk) << c.length;
  // Never more than ten writes.
  for (std::size_t length : {1048577u, 1048579u, 3333333u, 10485759u})
    EXPECT_LE((length + WriteChunkSize(length) - 1) / WriteChunkSize(length), 10u) << length;
}

TEST(FileBaseName, LastOrAllExtensions) {
  const struct {
    const char* path;
    bool all;
    const char* base;
  } cases[] = {
      {"C:\\A\\setup.tar.exe", false, "setup.tar"},
      {"C:\\A\\setup.tar.exe", true, "setup"},
      {"archive", false, "archive"},
      {"archive", true, "archive"},
      {"C:\\dir.d\\name", false, "name"},
      {"C:\\A\\", false, ""},
      {"X_Agent.exe", false, "X_Agent"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileBaseName(c.path, c.all), c.base) << c.path;
}

TEST(FolderOfPath, UpToLastBackslash) {
  EXPECT_EQ(FolderOfPath("C:\\Prog\\X_Agent.exe"), "C:\\Prog");
  EXPECT_EQ(FolderOfPath("C:\\setup.exe"), "C:");
  EXPECT_EQ(FolderOfPath("setup.exe"), "");
}

TEST(DiskQueryFolder, ExtendedAndClassicForms) {
  const struct {
    const char* path;
    bool extended;
    const char* folder;
  } cases[] = {
      {"C:\\Temp\\Setup", true, "C:\\Temp"},
      {"C:\\Temp", true, "C:\\Temp"},
      {"C:\\", true, "C:\\"},
      {"c:/Temp/Setup", true, "c:\\Temp"},
      {"C:\\NoSuchFolder\\x", true, "C:\\NoSuchFolder"},
      {"C:", true, "C:\\"},
      {"c:\\Temp\\Setup", false, "C:\\"},
      {"d", false, "D:\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(DiskQueryFolder(c.path, c.extended), c.folder) << c.path;
}

const char Ping[] = "C:\\Windows\\system32\\PING.EXE";

// The loop pauses through the system's ping and ends after 60 attempts; the last
// line removes the batch and its own folder.
TEST(SelfRemovalBatchText, BoundedLoopThenFolderThenItself) {
  const std::string bat = "C:\\Temp\\_DEL_ME_AB12\\_DEL_ME_AB12.BAT";
  const std::string loop =
      "SET /A KV_TRIES=0\r\n"
      ":START\r\n"
      "DEL /F \"C:\\Prog\\X_Agent.exe\"\r\n"
      "IF NOT exist \"C:\\Prog\\X_Agent.exe\" GOTO GONE\r\n"
      "SET /A KV_TRIES+=1\r\n"
      "IF %KV_TRIES% GEQ 60 GOTO GONE\r\n"
      "\"C:\\Windows\\system32\\PING.EXE\" -n 2 127.0.0.1 >NUL\r\n"
      "GOTO START\r\n"
      ":GONE\r\n";
  const std::string end =
      "(DEL /F \"C:\\Temp\\_DEL_ME_AB12\\_DEL_ME_AB12.BAT\" & RD \"C:\\Temp\\_DEL_ME_AB12\")\r\n";
  EXPECT_EQ(SelfRemovalBatchText("C:\\Prog\\X_Agent.exe", "C:\\Prog", bat, false, Ping),
            loop + end);
  EXPECT_EQ(SelfRemovalBatchText("C:\\Prog\\X_Agent.exe", "C:\\Prog", bat, true, Ping),
            loop + "RD \"C:\\Prog\"\r\n" + end);
}

TEST(SelfRemovalBatchText, PercentDoubledOperatorsQuoted) {
  std::string text = SelfRemovalBatchText("C:\\100% & (x)^y\\%PATH%.exe", "C:\\100% & (x)^y",
                                          "C:\\T%\\_DEL_ME_.BAT", true, Ping);
  EXPECT_NE(text.find("DEL /F \"C:\\100%% & (x)^y\\%%PATH%%.exe\"\r\n"), std::string::npos);
  EXPECT_NE(text.find("RD \"C:\\100%% & (x)^y\"\r\n"), std::string::npos);
  EXPECT_NE(text.find("(DEL /F \"C:\\T%%\\_DEL_ME_.BAT\" & RD \"C:\\T%%\")\r\n"),
            std::string::npos);
  // Apart from the attempt counter, every "%" stands in a pair, so the
  // interpreter expands nothing of the paths.
  text = ReplaceAll(text, "%KV_TRIES%", "", false);
  for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 2))
    ASSERT_EQ(text[at + 1], '%') << text.substr(at);
}

TEST(DriveLetterOf, LettersOnly) {
  EXPECT_EQ(DriveLetterOf("e:\\setup.exe"), 'E');
  EXPECT_EQ(DriveLetterOf("Z:"), 'Z');
  EXPECT_EQ(DriveLetterOf("\\\\server\\share"), 0);
  EXPECT_EQ(DriveLetterOf("1:\\"), 0);
  EXPECT_EQ(DriveLetterOf(""), 0);
}

}  // namespace
}  // namespace kv
