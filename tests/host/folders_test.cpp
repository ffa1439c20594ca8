// Folder variables: the expansion table, date codes, ".." resolution and the
// special-folder fall-back chains, with the machine's values given by the test.
#include "system/folders.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kv {
namespace {

// Resolves like the system does for these tests: relative paths against C:\Work,
// "." and ".." steps removed.
std::string FakeFullPath(const std::string& path) {
  std::string full = (path.size() > 1 && path[1] == ':') ? path : "C:\\Work\\" + path;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= full.size()) {
    std::size_t end = full.find('\\', start);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(start, end - start);
    if (part == "..") {
      if (parts.size() > 1) parts.pop_back();
    } else if (part != "." && !part.empty()) {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "\\" : "") + parts[i];
  return out;
}

FolderValues SampleValues() {
  FolderValues v;
  v.loggedUserName = "jdoe";
  v.userName = "John Doe";
  v.companyName = "Acme";
  v.computerName = "BOX1";
  v.currentDomainName = "CORP";
  v.now.year = 2004;
  v.now.month = 3;
  v.now.day = 5;
  v.now.hour = 14;
  v.now.minute = 7;
  v.now.second = 9;
  v.dateSeparator = ".";
  v.timeSeparator = ":";
  v.monthName = "March";
  v.applicationFolder = "C:\\Prog";
  v.commonFolder = "C:\\Common";
  v.auxiliaryFolder = "C:\\Aux";
  v.windowsDir = "C:\\WINDOWS";
  v.systemDir = "C:\\WINDOWS\\system32";
  v.system16Dir = "C:\\WINDOWS\\system";
  v.originDir = "D:\\Setup";
  v.exeDir = "C:\\Agent";
  v.tempDir = "C:\\Temp";
  v.fontDir = "C:\\WINDOWS\\Fonts";
  v.startMenuDir = "C:\\Users\\jdoe\\Start Menu";
  v.programFilesDir = "C:\\Program Files";
  v.commonFilesDir = "C:\\Program Files\\Common Files";
  v.userDir = "C:\\Users\\jdoe";
  v.userAppDataDir = "C:\\Users\\jdoe\\AppData\\Roaming";
  v.myDocumentsDir = "C:\\Users\\jdoe\\Documents";
  v.allUsersDesktopDir = "C:\\Users\\Public\\Desktop";
  v.fullPath = FakeFullPath;
  return v;
}

struct ExpandCase {
  const char* text;
  const char* expected;
};

class ExpandTable : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandTable, WithBackslashSuffix) {
  const ExpandCase& c = GetParam();
  EXPECT_EQ(ExpandVariablesWith(c.text, "\\", true, true, SampleValues()), c.expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, ExpandTable,
    ::testing::Values(
        ExpandCase{"no variables here", "no variables here"},
        ExpandCase{"<InstallDir>App.exe", "C:\\Prog\\App.exe"},
        ExpandCase{"<InstallDir>\\App.exe", "C:\\Prog\\App.exe"},
        ExpandCase{"<InstallDir>", "C:\\Prog"},
        ExpandCase{"<InstallDir> /x", "C:\\Prog /x"},
        ExpandCase{"<installdir>", "C:\\Prog"},
        ExpandCase{"<Application Folder>App.exe", "C:\\Prog\\App.exe"},
        ExpandCase{"<Application Folder>\\App.exe", "C:\\Prog\\App.exe"},
        ExpandCase{"|<InstallDir>|<WinDir>|", "|C:\\Prog|C:\\WINDOWS|"},
        ExpandCase{"<Windows Directory><InstallDir>\\a.dll", "C:\\WINDOWS\\a.dll"},
        ExpandCase{"<System Directory><InstallCommonDir><InstallAuxDir>x", "C:\\WINDOWS\\system32\\x"},
        ExpandCase{"<InstallCommonDir>a;<InstallAuxDir>b", "C:\\Common\\a;C:\\Aux\\b"},
        ExpandCase{"<AbsoluteDir>C:\\x", "C:\\x"},
        ExpandCase{"<RunTimeDir_3>\\x.exe", "\\\\x.exe"},
        ExpandCase{"<RunTimeDir_8>", ""},
        ExpandCase{"<RunTimeDir_01>\\x", "<RunTimeDir_01>\\x"},
        ExpandCase{"<RunTimeDir_9>\\x", "<RunTimeDir_9>\\x"},
        ExpandCase{"<UnknownVar>\\a", "<UnknownVar>\\a"},
        ExpandCase{"<InstallDir\\a", "<InstallDir\\a"},
        ExpandCase{"<EnteredSerialNum>x", "x"},
        ExpandCase{"<ProjectName><SelectedLanguage>", ""},
        ExpandCase{"<LastExecutableExitCode>", "0"},
        ExpandCase{"<LoggedUserName>/<UserName>/<CompanyName>", "jdoe/John Doe/Acme"},
        ExpandCase{"<ComputerName>\\<CurrentDomainName>", "BOX1\\CORP"},
        ExpandCase{"<OriginDir>", "D:\\Setup"},
        ExpandCase{"<OriginDrive>", "D:\\"},
        ExpandCase{"<OriginDisk>", "D:"},
        ExpandCase{"<InstallDrive>|<InstallDisk>", "C:\\|C:"},
        ExpandCase{"<WinDrive>x <WinSysDisk>", "C:\\x C:"},
        ExpandCase{"<WinSys16Dir>\\a.drv", "C:\\WINDOWS\\system\\a.drv"},
        ExpandCase{"<WinSys32Dir>\\a.dll", "C:\\WINDOWS\\system32\\a.dll"},
        ExpandCase{"<ProgramFilesDir>\\P\\p.exe", "C:\\Program Files\\P\\p.exe"},
        ExpandCase{"<SrcDir>a <TempDir>b", "C:\\Agent\\a C:\\Temp\\b"},
        ExpandCase{"<UserAppDataDir>\\Acme\\x.ini", "C:\\Users\\jdoe\\AppData\\Roaming\\Acme\\x.ini"},
        ExpandCase{"<AllUsersDesktopDir>", "C:\\Users\\Public\\Desktop"},
        ExpandCase{"<UserLocalAppDataDir>x", "\\x"},  // empty value keeps the suffix
        ExpandCase{"<InstallDir>Sub\\..\\App.exe", "C:\\Prog\\App.exe"},
        ExpandCase{"C:\\Prog\\Sub\\..\\App.exe", "C:\\Prog\\App.exe"}));

TEST(ExpandVariables, FolderValuesAreExpandedByLaterStepsOnly) {
  FolderValues v = SampleValues();
  v.applicationFolder = "<ProgramFilesDir>\\Product";  // step 28 comes later
  v.fontDir = "<WinDir>\\Fonts";                        // step 15 came earlier
  EXPECT_EQ(ExpandVariablesWith("<InstallDir>a.exe", "\\", false, true, v),
            "C:\\Program Files\\Product\\a.exe");
  EXPECT_EQ(ExpandVariablesWith("<FontDir>", "\\", false, true, v), "<WinDir>\\Fonts");
}

TEST(ExpandVariables, WithoutFoldersOnlyIdentityAndDates) {
  const FolderValues v = SampleValues();
  EXPECT_EQ(ExpandVariablesWith("<InstallDir>\\<UserName>", "\\", false, false, v),
            "<InstallDir>\\John Doe");
  EXPECT_EQ(ExpandVariablesWith("<Date=6>", "", false, false, v), "2004-03-05");
}

TEST(ExpandVariables, UnchangedTextIsNotCollapsed) {
  const FolderValues v = SampleValues();
  EXPECT_EQ(ExpandVariablesWith("C:\\\\a\\\\b<x>", "\\", false, true, v), "C:\\\\a\\\\b<x>");
  EXPECT_EQ(ExpandVariablesWith("C:\\\\a\\\\<WinDisk>", "\\", false, true, v), "C:\\a\\C:");
}

TEST(ExpandVariables, DotsOnlyWhenAsked) {
  const FolderValues v = SampleValues();
  EXPECT_EQ(ExpandVariablesWith("C:\\a\\..\\b", "\\", false, true, v), "C:\\a\\..\\b");
  EXPECT_EQ(ExpandVariablesWith("C:\\a\\..\\b", "\\", true, false, v), "C:\\b");
}

TEST(ExpandVariables, InstallFoldersComeFromSetInstallFolders) {
  SetInstallFolders("C:\\A", "C:\\B", "C:\\C");
  EXPECT_EQ(ApplicationFolder(), "C:\\A");
  EXPECT_EQ(CommonFolder(), "C:\\B");
  EXPECT_EQ(AuxiliaryFolder(), "C:\\C");
  SetInstallFolders("", "", "");
  EXPECT_EQ(ApplicationFolder(), "");
}

struct DateCase {
  const char* text;
  const char* expected;
};

class DateTable : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateTable, FirstDateVariableOnly) {
  EXPECT_EQ(ExpandDateVariableWith(GetParam().text, SampleValues()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, DateTable,
    ::testing::Values(DateCase{"<Date=#>", "05.March.2004"},
                      DateCase{"<Date=0>", "1525"},
                      DateCase{"<Date=1>", "05-03-04"},
                      DateCase{"<Date=2>", "03-05-04"},
                      DateCase{"<Date=3>", "04-03-05"},
                      DateCase{"<Date=4>", "05-03-2004"},
                      DateCase{"<Date=5>", "03-05-2004"},
                      DateCase{"<Date=6>", "2004-03-05"},
                      DateCase{"<Date=7>", "2004-03-05 14:07:09"},
                      DateCase{"log_<date=6>.txt", "log_2004-03-05.txt"},
                      DateCase{"<Date=9>", "<Date=9>"},
                      DateCase{"<Date=x>", "<Date=x>"},
                      DateCase{"<Date=6", "<Date=6"},
                      DateCase{"<Date=>", "<Date=>"},
                      DateCase{"<Date=1>-<Date=6>", "05-03-04-<Date=6>"}));

TEST(ExpandDateVariable, DaysCountAbsoluteWithFractionDropped) {
  FolderValues v = SampleValues();
  v.now = DateTime();
  v.now.year = 1999;
  v.now.month = 12;
  v.now.day = 30;
  v.now.hour = 12;
  EXPECT_EQ(ExpandDateVariableWith("<Date=0>", v), "1");  // 1.5 days before
  v.now.year = 2000;
  v.now.month = 1;
  v.now.day = 1;
  v.now.hour = 23;
  EXPECT_EQ(ExpandDateVariableWith("<Date=0>", v), "0");
}

struct SuffixCase {
  const char* text;
  const char* value;
  const char* expected;
};

class SuffixTable : public ::testing::TestWithParam<SuffixCase> {};

TEST_P(SuffixTable, DecidedAtTheFirstOccurrence) {
  const SuffixCase& c = GetParam();
  EXPECT_EQ(ReplaceFolderVariable(c.text, "<V>", c.value, "\\"), c.expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SuffixTable,
    ::testing::Values(SuffixCase{"<V>a", "X", "X\\a"},
                      SuffixCase{"<V>", "X", "X"},
                      SuffixCase{"<V> a", "X", "X a"},
                      SuffixCase{"<v>a<V>", "X", "X\\aX\\"},   // first occurrence decides
                      SuffixCase{"a<V> <V>b", "X", "aX Xb"},
                      SuffixCase{",<V>,b,", "X", ",X,b,"},
                      SuffixCase{",<V>b,", "X", ",X\\b,"},
                      SuffixCase{"a<V>a", "X", "aX\\a"},       // letters are no separator
                      SuffixCase{"<V><V>", "X", "X\\X\\"},     // "<" is no separator
                      SuffixCase{"<W>a", "X", "<W>a"},
                      SuffixCase{"<V>a", "", "\\a"}));

TEST(NormalizeDotDotPaths, WholeTextAndListItems) {
  EXPECT_EQ(NormalizeDotDotPaths("C:\\Prog\\Sub\\..\\App.exe", FakeFullPath), "C:\\Prog\\App.exe");
  EXPECT_EQ(NormalizeDotDotPaths("..\\x", FakeFullPath), "C:\\x");
  EXPECT_EQ(NormalizeDotDotPaths(",a\\..\\b,c,", FakeFullPath), "|C:\\Work\\b|c|");
  EXPECT_EQ(NormalizeDotDotPaths("|a|C:\\d\\..\\e|", FakeFullPath), "|a|C:\\e|");
  EXPECT_EQ(NormalizeDotDotPaths("C:\\a\\b", FakeFullPath), "C:\\a\\b");
  EXPECT_EQ(NormalizeDotDotPaths("a..b", FakeFullPath), "a..b");
}

TEST(ParentFolder, UpToLastBackslashOrColon) {
  EXPECT_EQ(ParentFolder("D:\\Setup\\Agent.exe"), "D:\\Setup");
  EXPECT_EQ(ParentFolder("D:\\Setup\\"), "D:\\Setup");
  EXPECT_EQ(ParentFolder("C:\\x"), "C:");
  EXPECT_EQ(ParentFolder("C:x"), "C:");
  EXPECT_EQ(ParentFolder("name"), "");
}

TEST(OriginExeFrom, SwitchOrOwnPath) {
  EXPECT_EQ(OriginExeFrom("/OriginExe=D:\\Setup\\Agent.exe /x", "C:\\a.exe"), "D:\\Setup\\Agent.exe");
  EXPECT_EQ(OriginExeFrom("/S /OriginExe=\"D:\\My Setup\\A.exe\"", "C:\\a.exe"),
            "D:\\My Setup\\A.exe");
  EXPECT_EQ(OriginExeFrom("/S", "C:\\a.exe"), "C:\\a.exe");
  EXPECT_EQ(ParentFolder(OriginExeFrom("/OriginExe=D:\\Setup\\Agent.exe", "")), "D:\\Setup");
}

// ---- Fall-back chains ---------------------------------------------------------------

std::set<std::string> g_folders;
std::map<int, std::string> g_folderPathAnswers;   // shell-folder query by CSIDL
std::map<int, std::string> g_specialPathAnswers;  // special-folder query by CSIDL

bool FakeIsFolder(const std::string& path) { return !path.empty() && g_folders.count(path) > 0; }
std::string FakeFolderPath(int csidl) { return g_folderPathAnswers[csidl]; }
std::string FakeSpecialPath(int csidl) { return g_specialPathAnswers[csidl]; }
std::string FakeWindowsDir(bool add) { return TrailingBackslash("C:\\WINDOWS", add); }
std::string FakeProfileDir(bool add) {
  return ProfileDirOf("C:\\WINDOWS", "John Doe", add, FakeIsFolder);
}

const ShellQueries kFake = {FakeFolderPath, FakeSpecialPath, FakeProfileDir, FakeWindowsDir,
                            FakeIsFolder};

const int kPersonal = CSIDL_Personal + CSIDL_FlagCreate;
const int kCommonAppData = CSIDL_CommonAppData + CSIDL_FlagCreate;

class SpecialFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    g_folders.clear();
    g_folderPathAnswers.clear();
    g_specialPathAnswers.clear();
  }
  // A machine whose shell answers the documents and common data folders.
  void ModernMachine() {
    g_folderPathAnswers[kPersonal] = "C:\\Users\\jdoe\\Documents";
    g_folderPathAnswers[kCommonAppData] = "C:\\ProgramData";
    g_folders = {"C:\\Users\\jdoe\\Documents", "C:\\Users\\jdoe", "C:\\Users",
                 "C:\\ProgramData", "C:"};
  }
};

TEST_F(SpecialFolders, MyDocumentsWithoutShellLibrary) {
  EXPECT_EQ(SpecialFolderDir(SpecialFolder::MyDocuments, false, kFake), "C:\\WINDOWS\\My Documents");
  g_folders.insert("C:\\WINDOWS\\Profiles\\John Doe");
  EXPECT_EQ(SpecialFolderDir(SpecialFolder::MyDocuments, true, kFake),
            "C:\\WINDOWS\\Profiles\\John Doe\\My Documents\\");
}

TEST_F(SpecialFolders, ShellAnswerUsedOnlyWhenItExists) {
  g_folderPathAnswers[kPersonal] = "C:\\Users\\jdoe\\Documents";
  EXPECT_EQ(SpecialFolderDir(SpecialFolder::MyDocuments, false, kFake), "C:\\WINDOWS\\My Documents");
  ModernMachine();
  EXPECT_EQ(SpecialFolderDir(SpecialFolder::MyDocuments, false, kFake), "C:\\Users\\jdoe\\Documents");
  EXPECT_EQ(SpecialFolderDir(SpecialFolder::User, true, kFake), "C:\\Users\\jdoe\\");
  EXPECT_EQ(SpecialFolderDir(SpecialFolder::DocumentsAndSettings, false, kFake), "C:\\Users");
  EXPECT_EQ(SpecialFolderDir(SpecialFolder::AllUsers, false, kFake), "C:");
  EXPECT_EQ(SpecialFolderDir(SpecialFolder::AllUsersAppData, true, kFake), "C:\\ProgramData\\");
}

TEST_F(SpecialFolders, ParentsStopAtMissingFolders) {
  g_folderPathAnswers[kPersonal] = "C:\\Users\\jdoe\\Documents";
  g_folders = {"C:\\Users\\jdoe\\Documents"};  // its parent is not there
  EXPECT_EQ(SpecialFolderDir(SpecialFolder::User, false, kFake), "C:\\WINDOWS");
  EXPECT_EQ(SpecialFolderDir(SpecialFolder::DocumentsAndSettings, false, kFake), "C:\\WINDOWS");
}

TEST_F(SpecialFolders, MenusFallBackToUserThenAllUsers) {
  ModernMachine();
  // Neither the shell's menu nor the user's "Start Menu" exists: the all-users one is used,
  // existing or not.
  EXPECT_EQ(SpecialFolderDir(SpecialFolder::UserStartMenu, false, kFake), "C:\\Start Menu");
  g_folders.insert("C:\\Users\\jdoe\\Start Menu\\Programs");
  EXPECT_EQ(SpecialFolderDir(SpecialFolder::UserStartProgramMenu, false, kFake),
            "C:\\Users\\jdoe\\Start Menu\\Programs");
  EXPECT_EQ(SpecialFolderDir(SpecialFolder::AllUsersStartProgramMenu, false, kFake),
            "C:\\Start Menu\\Programs");
  g_specialPathAnswers[CSIDL_DesktopDirectory] = "D:\\Desk";
  g_folders.insert("D:\\Desk");
  EXPECT_EQ(SpecialFolderDir(SpecialFolder::UserDesktop, true, kFake), "D:\\Desk\\");
  EXPECT_EQ(SpecialFolderDir(SpecialFolder::AllUsersDesktop, false, kFake), "C:\\Desktop");
}

TEST_F(SpecialFolders, WithoutShellEverythingLeadsToWindows) {
  EXPECT_EQ(SpecialFolderDir(SpecialFolder::AllUsers, false, kFake), "C:\\WINDOWS");
  EXPECT_EQ(SpecialFolderDir(SpecialFolder::AllUsersAppData, false, kFake),
            "C:\\WINDOWS\\Application Data");
  EXPECT_EQ(SpecialFolderDir(SpecialFolder::AllUsersDocuments, false, kFake),
            "C:\\WINDOWS\\Documents");
  EXPECT_EQ(SpecialFolderDir(SpecialFolder::UserAppData, false, kFake),
            "C:\\WINDOWS\\Application Data");
  EXPECT_EQ(SpecialFolderDir(SpecialFolder::UserLocalAppData, false, kFake),
            "C:\\WINDOWS\\Application Data");
  EXPECT_EQ(SpecialFolderDir(SpecialFolder::AllUsersStartMenu, false, kFake),
            "C:\\WINDOWS\\Start Menu");
}

TEST_F(SpecialFolders, System16FontAndProfile) {
  g_folders = {"C:\\WINDOWS\\system"};
  EXPECT_EQ(System16DirOf("C:\\WINDOWS\\system32", "C:\\WINDOWS", FakeIsFolder), "C:\\WINDOWS\\system");
  g_folders = {"C:\\WINDOWS\\System"};
  EXPECT_EQ(System16DirOf("C:\\WINDOWS\\sys32tem32", "C:\\WINDOWS", FakeIsFolder),
            "C:\\WINDOWS\\System");
  g_folders.clear();
  EXPECT_EQ(System16DirOf("C:\\WINDOWS\\system32", "C:\\WINDOWS", FakeIsFolder),
            "C:\\WINDOWS\\system32");
  EXPECT_EQ(FontDirOf("", "C:\\WINDOWS", FakeIsFolder), "C:\\WINDOWS\\Fonts");
  g_folders = {"E:\\Fonts"};
  EXPECT_EQ(FontDirOf("E:\\Fonts", "C:\\WINDOWS", FakeIsFolder), "E:\\Fonts");
  EXPECT_EQ(ProfileDirOf("C:\\WINDOWS", "Nobody", true, FakeIsFolder), "C:\\WINDOWS\\");
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// The domain query may hang offline: it is made only for a text that names it.
TEST(DomainName, LookedUpOnlyForATextThatNamesIt) {
  struct Case { const char* text; bool needed; } cases[] = {
      {"<CurrentDomainName>\\x", true}, {"a<currentdomainname>", true},
      {"<ComputerName>\\<CURRENTDOMAINNAME>", true}, {"<ComputerName>", false},
      {"<CurrentDomain>", false}, {"", false}, {"CurrentDomainName", false}};
  for (const Case& c : cases) EXPECT_EQ(NeedsDomainName(c.text), c.needed) << c.text;
}

}  // namespace
}  // namespace kv
