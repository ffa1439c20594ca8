// The eligibility ladder over INFO and ORIGINAL fixtures, with the offered file's size
// taken from a folder (as a drive location or in test mode), so no server is needed.
#include <windows.h>

#include <gtest/gtest.h>

#include "agent/agent_state.h"
#include "agent/eligibility_win.h"
#include "agent/update_info_win.h"
#include "support/test_programs.h"
#include "system/log.h"

namespace {

class EligibilityWin : public ::testing::Test {
 protected:
  // Each test gets a fresh folder whose files subfolder stands in for the download location, and
  // the agent is pointed at App.info and Agent.exe there. Test mode off and scheduled checks are
  // the starting state.
  void SetUp() override {
    dir_ = kvtest::FreshTempDir("elig");
    files_ = dir_ + "files";
    CreateDirectoryA(files_.c_str(), nullptr);
    kv::UseAgentFiles(dir_, "App.info", "Agent.exe");
    kv::SetTestMode(false, "");
    kv::SetCheckMode(kv::CheckKind::Scheduled);
  }
  // Both modes are restored so that a failing test leaves no mode behind for the next test.
  void TearDown() override {
    kv::SetTestMode(false, "");
    kv::SetCheckMode(kv::CheckKind::Scheduled);
  }

  // An offer that passes every test: the UPDATE file lies in the files folder.
  void WriteFixtures(const std::string& infoExtra, const std::string& originalExtra) {
    // files_ has no trailing backslash, so the UPDATE file is joined with one. INFO's Stamp 8
    // differs from ORIGINAL's 7, VersionNew 101 is above 100, and the 1000 bytes match
    // SizeOfUpdateFile.
    ASSERT_TRUE(kvtest::WriteWholeFile(dir_ + "App.info",
        "[NewSetup]\r\nDownloadURL_UPDATE=" + files_ + "\r\nNameOfUpdateFile=Setup2.exe\r\n"
        "SizeOfUpdateFile=1000\r\nVersionNew=101\r\nStamp=8\r\n" + infoExtra));
    ASSERT_TRUE(kvtest::WriteWholeFile(dir_ + "App.original",
        "[OriginalSetup]\r\nVersionOriginal=100\r\nStamp=7\r\n" + originalExtra));
    ASSERT_TRUE(kvtest::WriteWholeFile(files_ + "\\Setup2.exe", std::string(1000, 'u')));
  }

  // Returns the ladder's code. The answer must be true exactly when the code is 6, and the reason
  // must be the text EligibilityReason gives for that code.
  int Code(bool infoDownloaded = true) {
    int code = -1;
    std::string reason;
    const bool ok = kv::GetOkToPerformAU(infoDownloaded, code, reason);
    EXPECT_EQ(ok, code == 6);
    EXPECT_EQ(reason, kv::EligibilityReason(code));
    return code;
  }

  std::string dir_;
  std::string files_;
};

// Each step fails one rung: 0 when INFO was not downloaded, 1 without ORIGINAL, 2 for a stamp
// already seen, 3 for a new version below the installed one, 4 when the installed version is
// missing from ValidVersions, 5 for a size off by 100 or more, and 6 when all pass.
TEST_F(EligibilityWin, EveryResultFromTheFiles) {
  WriteFixtures("", "");
  EXPECT_EQ(Code(false), 0);
  EXPECT_EQ(Code(), 6);

  DeleteFileA((dir_ + "App.original").c_str());  // missing ORIGINAL
  EXPECT_EQ(Code(), 1);

  WriteFixtures("", "");
  ASSERT_TRUE(kvtest::WriteWholeFile(dir_ + "App.original",
                                     "[OriginalSetup]\r\nVersionOriginal=100\r\nStamp=8\r\n"));
  EXPECT_EQ(Code(), 2);  // same stamp, no re-ask interval
  kv::SetCheckMode(kv::CheckKind::Interactive);
  EXPECT_EQ(Code(), 6);  // an interactive check passes the stamp test over
  kv::SetCheckMode(kv::CheckKind::Scheduled);

  WriteFixtures("", "");
  ASSERT_TRUE(kvtest::WriteWholeFile(dir_ + "App.info",
      "[NewSetup]\r\nDownloadURL_UPDATE=" + files_ + "\r\nNameOfUpdateFile=Setup2.exe\r\n"
      "SizeOfUpdateFile=1000\r\nVersionNew=99\r\nStamp=8\r\n"));
  // VersionNew 99 is below VersionOriginal 100.
  EXPECT_EQ(Code(), 3);

  WriteFixtures("ValidVersions=100,101,105\r\n", "");
  ASSERT_TRUE(kvtest::WriteWholeFile(dir_ + "App.original",
                                     "[OriginalSetup]\r\nVersionOriginal=10\r\nStamp=7\r\n"));
  EXPECT_EQ(Code(), 4);
  WriteFixtures("ValidVersions=100,101,105\r\n", "");
  EXPECT_EQ(Code(), 6);  // 100 is in the list

  WriteFixtures("", "");
  ASSERT_TRUE(kvtest::WriteWholeFile(files_ + "\\Setup2.exe", std::string(1100, 'u')));
  EXPECT_EQ(Code(), 5);
}

TEST_F(EligibilityWin, ReAskDueAfterTheInterval) {
  const std::int64_t now = kv::AgentSecondsNow();
  // The last ask lies 86406 seconds back against an interval of 86400, so it is past due.
  WriteFixtures("", "ReAskSecondsInterval=86400\r\nReAskSecondsLast=" +
                        std::to_string(now - 86401 - 5) + "\r\n");
  EXPECT_TRUE(kv::ReAskDue());
  ASSERT_TRUE(kvtest::WriteWholeFile(dir_ + "App.original",
      "[OriginalSetup]\r\nVersionOriginal=100\r\nStamp=8\r\nReAskSecondsInterval=86400\r\n"
      "ReAskSecondsLast=" + std::to_string(now - 86401 - 5) + "\r\n"));
  EXPECT_EQ(Code(), 6);  // same stamp, but due again
  ASSERT_TRUE(kvtest::WriteWholeFile(dir_ + "App.original",
      "[OriginalSetup]\r\nVersionOriginal=100\r\nStamp=8\r\nReAskSecondsInterval=86400\r\n"
      "ReAskSecondsLast=" + std::to_string(now - 3600) + "\r\n"));
  EXPECT_FALSE(kv::ReAskDue());
  // The last ask was an hour ago, so the interval has not passed and the same stamp stops the
  // ladder again.
  EXPECT_EQ(Code(), 2);
}

TEST_F(EligibilityWin, ValidForVersion) {
  WriteFixtures("ValidVersions=100,101,105\r\n", "");
  EXPECT_TRUE(kv::IsValidForVersion());
  WriteFixtures("ValidVersions=99, 100\r\n", "");
  EXPECT_FALSE(kv::IsValidForVersion());  // spaces after the commas: only the first item
  WriteFixtures("", "");
  EXPECT_TRUE(kv::IsValidForVersion());
}

TEST_F(EligibilityWin, SizeFromAFolder) {
  WriteFixtures("", "");
  const struct {
    std::size_t size;
    bool ok;
  } cases[] = {{1000, true}, {1099, true}, {1100, false}, {901, true}, {900, false}};
  for (const auto& c : cases) {
    ASSERT_TRUE(kvtest::WriteWholeFile(files_ + "\\Setup2.exe", std::string(c.size, 'u')));
    EXPECT_EQ(kv::CheckUpdateFileSize(files_, "Setup2.exe", ""), c.ok) << c.size;
  }
  // Only the name part of NameOfUpdateFile is looked for.
  ASSERT_TRUE(kvtest::WriteWholeFile(files_ + "\\Setup2.exe", std::string(1000, 'u')));
  EXPECT_TRUE(kv::CheckUpdateFileSize(files_, "elsewhere\\Setup2.exe", ""));
}

TEST_F(EligibilityWin, InformOfferMeasuresTheInformFile) {
  // With AutoInform=1 the inform file is measured against SizeOfInformFile as well, and a mismatch
  // there fails the whole check.
  WriteFixtures("[General]\r\nAutoInform=1\r\n[AutoInform]\r\nNameOfInformFile=News.rtf\r\n"
                "SizeOfInformFile=50\r\n", "");
  ASSERT_TRUE(kvtest::WriteWholeFile(files_ + "\\News.rtf", std::string(50, 'n')));
  EXPECT_TRUE(kv::CheckUpdateFileSize(files_, "Setup2.exe", "News.rtf"));
  ASSERT_TRUE(kvtest::WriteWholeFile(files_ + "\\News.rtf", std::string(150, 'n')));
  EXPECT_FALSE(kv::CheckUpdateFileSize(files_, "Setup2.exe", "News.rtf"));
}

TEST_F(EligibilityWin, TestModeTakesSizesFromItsFolder) {
  WriteFixtures("", "");
  const std::string testDir = dir_ + "test";
  CreateDirectoryA(testDir.c_str(), nullptr);
  ASSERT_TRUE(kvtest::WriteWholeFile(testDir + "\\Setup2.exe", std::string(5000, 't')));
  kv::SetTestMode(true, testDir);
  EXPECT_FALSE(kv::CheckUpdateFileSize(files_, "Setup2.exe", ""));  // 5000 in the test folder
  ASSERT_TRUE(kvtest::WriteWholeFile(testDir + "\\Setup2.exe", std::string(1000, 't')));
  // In test mode the size comes from the test folder even when the URL is unreachable, so no web
  // request is made.
  EXPECT_TRUE(kv::CheckUpdateFileSize("http://127.0.0.1:1/none", "Setup2.exe", ""));
  // Test mode without the file: no web access, the size counts as -1.
  DeleteFileA((testDir + "\\Setup2.exe").c_str());
  EXPECT_FALSE(kv::CheckUpdateFileSize(files_, "Setup2.exe", ""));
}

TEST_F(EligibilityWin, MissingSizeAndFailedQueryPass) {
  // SizeOfUpdateFile missing (0) and nothing to measure (-1): the difference is 1.
  ASSERT_TRUE(kvtest::WriteWholeFile(dir_ + "App.info", "[NewSetup]\r\nVersionNew=101\r\n"));
  // The test folder does not exist, so the size is measured as -1, and 0 - (-1) = 1 stays under
  // 100.
  kv::SetTestMode(true, dir_ + "nowhere");
  EXPECT_TRUE(kv::CheckUpdateFileSize(dir_ + "nowhere", "Setup2.exe", ""));
}

}  // namespace
