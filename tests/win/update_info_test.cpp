// The agent's INFO and ORIGINAL files on disk: locations, defaults of missing files,
// typed reads with overrides, the writers and their readable copies, the agent texts,
// the installation folders and the names taken from the INFO file.
#include <windows.h>

#include <gtest/gtest.h>

#include "agent/agent_requests.h"
#include "agent/update_info_win.h"
#include "support/test_programs.h"
#include "system/folders.h"
#include "system/utils_win.h"

namespace {

using kv::InfoKey;
using kv::OriginalKey;

// Each test gets a fresh temporary agent folder with App.info and Agent.exe. Transient overrides
// are cleared and update overrides are reset before each test, and reset again after it, so no
// test sees another test's state.
class UpdateInfoWin : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = kvtest::FreshTempDir("updinfo");
    kv::UseAgentFiles(dir_, "App.info", "Agent.exe");
    kv::SetTransientOverridesText("");
    kv::ResetUpdateOverrides();
  }
  void TearDown() override { kv::ResetUpdateOverrides(); }

  // The INFO and ORIGINAL files are written under the names that SetUp handed to UseAgentFiles.
  void WriteInfo(const std::string& text) { ASSERT_TRUE(kvtest::WriteWholeFile(dir_ + "App.info", text)); }
  void WriteOriginal(const std::string& text) {
    ASSERT_TRUE(kvtest::WriteWholeFile(dir_ + "App.original", text));
  }
  std::string dir_;
};

// The ORIGINAL file and the download folder take the INFO name's part before its first dot.
// "App.info" gives "App.original" and "App.downloads\"; "Product.beta.info" gives "Product". Only
// the part after the last backslash of the given name is used.
TEST_F(UpdateInfoWin, BothFilesLieInTheAgentFolder) {
  EXPECT_EQ(kv::AgentFolder(), dir_);
  EXPECT_EQ(kv::InfoFilePath(), dir_ + "App.info");
  EXPECT_EQ(kv::OriginalFilePath(), dir_ + "App.original");
  EXPECT_EQ(kv::DownloadFolder(), dir_ + "App.downloads\\");
  kv::UseAgentFiles(dir_, "http:\\\\host\\Product.beta.info", "Agent.exe");
  EXPECT_EQ(kv::InfoFilePath(), dir_ + "Product.beta.info");
  EXPECT_EQ(kv::OriginalFilePath(), dir_ + "Product.original");
  EXPECT_EQ(kv::DownloadFolder(), dir_ + "Product.downloads\\");
}

TEST_F(UpdateInfoWin, MissingFilesGiveTheDefaults) {
  EXPECT_EQ(kv::ReadInfoText(InfoKey::DownloadURL_UPDATE), "");
  EXPECT_EQ(kv::ReadInfoInt(InfoKey::VersionNew), 0);
  // Without files, the auto-inform size defaults to 360 by 360. The message box defaults to Tahoma
  // 8 with the built-in button list and captions.
  EXPECT_EQ(kv::ReadInfoInt(InfoKey::AutoInformW), 360);
  EXPECT_EQ(kv::ReadInfoInt(InfoKey::AutoInformH), 360);
  EXPECT_FALSE(kv::ReadInfoFlag(InfoKey::RequestConfirmationBeforeDownload));
  EXPECT_FALSE(kv::InfoIsAutoInform());
  EXPECT_EQ(kv::ReadInfoText(InfoKey::Sha256OfUpdateFile), "");
  EXPECT_EQ(kv::ReadOriginalInt(OriginalKey::VersionOriginal), 0);
  EXPECT_EQ(kv::ReadOriginalInt(OriginalKey::ProbeSecondsInterval), 0);
  EXPECT_EQ(kv::ReadOriginalText(OriginalKey::BtnText), "|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|");
  EXPECT_EQ(kv::ReadOriginalText(OriginalKey::Error), "Error");
  EXPECT_EQ(kv::ReadOriginalText(OriginalKey::Confirm), "Confirm");
  EXPECT_EQ(kv::ReadOriginalText(OriginalKey::Attention), "Attention");
  EXPECT_EQ(kv::ReadOriginalText(OriginalKey::FontName), "Tahoma");
  EXPECT_EQ(kv::ReadOriginalInt(OriginalKey::FontSize), 8);
  EXPECT_EQ(kv::ReadOriginalInt(OriginalKey::CharSet), 0);
  // s4 has a built-in text. s16 has none, so it falls back to the second argument, or "" without
  // one.
  EXPECT_EQ(kv::GetAutoUpdateText("s4"), "File not Found!");
  EXPECT_EQ(kv::GetAutoUpdateText("s16"), "");
  EXPECT_EQ(kv::GetAutoUpdateText("s16", "given"), "given");
}

TEST_F(UpdateInfoWin, TypedReadsFromTheFiles) {
  WriteInfo(
      "[NewSetup]\r\nDownloadURL_UPDATE=http://127.0.0.1/upd\r\nNameOfUpdateFile=Setup2.exe\r\n"
      "VersionNew=101\r\nSizeOfUpdateFile=4294967396\r\nRequestConfirmationBeforeDownload=yes\r\n"
      "RequestConfirmationBeforeInstall=1\r\nBackgroundUpdate=01\r\nRemoveStartUpShortcut=1\r\n"
      "Sha256OfUpdateFile=ab12\r\n"
      "[General]\r\nAutoInform=1\r\n[AutoInform]\r\nAutoInformW=500\r\nSha256OfInformFile=cd34\r\n");
  WriteOriginal(
      "[OriginalSetup]\r\nProbeSecondsLast=3913228800\r\nReAskSecondsInterval=-1\r\n"
      "VersionOriginal=100\r\n[MsgBox]\r\nFontName=Arial\r\nCharSet=177\r\n"
      "[AutoUpdate]\r\ns4=Nicht gefunden\r\ns16=<B>PROG_NAME</B> done\r\n");
  EXPECT_EQ(kv::ReadInfoText(InfoKey::DownloadURL_UPDATE), "http://127.0.0.1/upd");
  EXPECT_EQ(kv::ReadInfoInt(InfoKey::VersionNew), 101);
  // 4294967396 is 2^32 + 100, and only its low 32 bits, 100, are read.
  EXPECT_EQ(kv::ReadInfoInt(InfoKey::SizeOfUpdateFile), 100);  // low 32 bits
  // As the file shows, only "1" reads as true: "yes" and "01" both read false.
  EXPECT_FALSE(kv::ReadInfoFlag(InfoKey::RequestConfirmationBeforeDownload));
  EXPECT_TRUE(kv::ReadInfoFlag(InfoKey::RequestConfirmationBeforeInstall));
  EXPECT_FALSE(kv::ReadInfoFlag(InfoKey::BackgroundUpdate));
  EXPECT_TRUE(kv::ReadInfoFlag(InfoKey::RemoveStartUpShortcut));
  EXPECT_TRUE(kv::InfoIsAutoInform());
  EXPECT_EQ(kv::ReadInfoInt(InfoKey::AutoInformW), 500);
  EXPECT_EQ(kv::ReadInfoInt(InfoKey::AutoInformH), 360);
  EXPECT_EQ(kv::ReadInfoText(InfoKey::Sha256OfUpdateFile), "ab12");
  EXPECT_EQ(kv::ReadInfoText(InfoKey::Sha256OfInformFile), "cd34");
  // 3913228800 does not fit in 32 signed bits and still reads whole, and -1 reads as negative, so
  // ORIGINAL integers are read as 64-bit signed values.
  EXPECT_EQ(kv::ReadOriginalInt(OriginalKey::ProbeSecondsLast), 3913228800LL);
  EXPECT_EQ(kv::ReadOriginalInt(OriginalKey::ReAskSecondsInterval), -1);
  EXPECT_EQ(kv::ReadOriginalInt(OriginalKey::VersionOriginal), 100);
  EXPECT_EQ(kv::ReadOriginalText(OriginalKey::FontName), "Arial");
  EXPECT_EQ(kv::ReadOriginalInt(OriginalKey::CharSet), 177);
  EXPECT_EQ(kv::GetAutoUpdateText("s4"), "Nicht gefunden");
  EXPECT_EQ(kv::GetAutoUpdateText("s16"), "<B>PROG_NAME</B> done");

  // Overrides decide over the file; without them the file does.
  kv::SetUpdateOverride(2, 0);
  kv::SetUpdateOverride(1, 1);
  EXPECT_FALSE(kv::ReadInfoFlag(InfoKey::RequestConfirmationBeforeInstall));
  EXPECT_TRUE(kv::ReadInfoFlag(InfoKey::RequestConfirmationBeforeDownload));
}

TEST_F(UpdateInfoWin, EveryReadSeesTheFileAsItIsNow) {
  // Rewriting the file between reads shows that no value is cached.
  WriteInfo("[NewSetup]\r\nVersionNew=5\r\n");
  EXPECT_EQ(kv::ReadInfoInt(InfoKey::VersionNew), 5);
  WriteInfo("[NewSetup]\r\nVersionNew=6\r\n");
  EXPECT_EQ(kv::ReadInfoInt(InfoKey::VersionNew), 6);
}

TEST_F(UpdateInfoWin, WritersAndReadableCopies) {
  WriteOriginal("[OriginalSetup]\r\nVersionOriginal=100\r\n[MsgBox]\r\nFontName=Arial\r\n");
  // Each writer replaces only its own key, so the FontName line written before stays readable.
  kv::WriteProbeSecondsLast(3918807910LL);
  kv::WriteReAskSecondsLast(3913228800LL);
  kv::WriteProbeSecondsInterval(-1);
  kv::WriteReAskSecondsInterval(86400);
  kv::WriteVersionOriginal(101);
  kv::WriteOriginalStamp(-7);

  EXPECT_EQ(kv::ReadOriginalInt(OriginalKey::ProbeSecondsLast), 3918807910LL);
  EXPECT_EQ(kv::ReadOriginalInt(OriginalKey::ReAskSecondsLast), 3913228800LL);
  EXPECT_EQ(kv::ReadOriginalInt(OriginalKey::ProbeSecondsInterval), -1);
  EXPECT_EQ(kv::ReadOriginalInt(OriginalKey::ReAskSecondsInterval), 86400);
  EXPECT_EQ(kv::ReadOriginalInt(OriginalKey::VersionOriginal), 101);
  EXPECT_EQ(kv::ReadOriginalInt(OriginalKey::Stamp), -7);
  EXPECT_EQ(kv::ReadOriginalText(OriginalKey::FontName), "Arial");  // other keys kept

  const std::string sep = kv::LocaleTimeSeparator();
  const std::string text = kvtest::ReadWholeFile(dir_ + "App.original");
  EXPECT_NE(text.find("ProbeSecondsLast=3918807910"), std::string::npos) << text;
  // Each seconds value gets a readable "__" copy: the day, the upper-case month and the year, two
  // spaces, then the time with the locale separator. 3918807910 - 3913228800 = 5579110 s = 64 days
  // + 49510 s, which is 05-MAR-2024 13:45:10 when counted from 01-JAN-2024 00:00:00.
  EXPECT_NE(text.find("__ProbeSecondsLast=05-MAR-2024  13" + sep + "45" + sep + "10"),
            std::string::npos) << text;
  EXPECT_NE(text.find("__ReAskSecondsLast=01-JAN-2024  00" + sep + "00" + sep + "00"),
            std::string::npos) << text;
}

TEST_F(UpdateInfoWin, FailedWritesAreNotReported) {
  // An agent folder that does not exist: every write fails quietly, reads give defaults.
  kv::UseAgentFiles(dir_ + "missing\\", "App.info", "Agent.exe");
  kv::WriteProbeSecondsLast(3918807910LL);
  kv::WriteVersionOriginal(101);
  EXPECT_EQ(kv::ReadOriginalInt(OriginalKey::ProbeSecondsLast), 0);
  EXPECT_EQ(kv::ReadOriginalInt(OriginalKey::VersionOriginal), 0);
  EXPECT_EQ(GetFileAttributesA((dir_ + "missing").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(UpdateInfoWin, AgentSecondsFollowTheClock) {
  const std::int64_t before = kv::DateTimeToSeconds(kv::LocalNow());
  // Agent seconds use the same scale as DateTimeToSeconds and may be up to 2 s later, because the
  // clock moves between the two reads.
  const std::int64_t now = kv::AgentSecondsNow();
  EXPECT_GE(now, before);
  EXPECT_LE(now, before + 2);
  // 3913228800 is the value written out as 01-JAN-2024 00:00:00 in the readable copy above.
  EXPECT_GT(now, 3913228800LL);  // after 2024-01-01
}

TEST_F(UpdateInfoWin, InstallFoldersFromTheDirectoriesSection) {
  WriteOriginal("[Directories]\r\nTargetDir=C:\\Prog\r\nSharedDir=C:\\Shared\r\n"
                "AuxiliaryDir=D:\\Aux\r\n");
  // The three folders come from the [Directories] section of the ORIGINAL file.
  kv::SetInstallFoldersFromOriginal();
  EXPECT_EQ(kv::ApplicationFolder(), "C:\\Prog");
  EXPECT_EQ(kv::CommonFolder(), "C:\\Shared");
  EXPECT_EQ(kv::AuxiliaryFolder(), "D:\\Aux");
  // The folders are global, so they are cleared for the tests that run after this one.
  kv::SetInstallFolders("", "", "");
}

TEST_F(UpdateInfoWin, NamesFromTheInfoFileAreCheckedAgainstTheAgentsOwn) {
  const struct {
    const char* fromInfo;
    const char* used;
  } cases[] = {
      {"Setup2.exe", "Setup2.exe"},
      {"sub\\dir\\Setup2.exe", "Setup2.exe"},
      {"C:Setup2.exe", "Setup2.exe"},
      {"..\\..\\Windows\\x.exe", "x.exe"},  // only the name part is ever used
      {"http://host/x.exe", ""},
      {"*.exe", ""},
      {"Setup..exe", ""},
      {"", ""},
      {"Agent.exe", ""},
      {"x_agent.exe", ""},
      {"App.info", ""},
      {"sub\\App.original", ""},
      {"X_Agent.log", ""},
  };
  // Per the table, drive and folder parts are dropped. Slashes, wildcards, "..", empty names and
  // the names of the agent's own files give "". The case differences in "x_agent.exe" and
  // "X_Agent.log" show that the comparison ignores case.
  for (const auto& c : cases) EXPECT_EQ(kv::SafeAgentFileName(c.fromInfo), c.used) << c.fromInfo;
  // The running test program and its log are the agent's own files too.
  const std::string self = kv::ExePath().substr(kv::ExePath().rfind('\\') + 1);
  EXPECT_EQ(kv::SafeAgentFileName(self), "");
}

}  // namespace
