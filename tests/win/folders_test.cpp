// Folder variables against the real system: plain folders, shell folders, registry
// folders and an expansion that uses them.
#include "system/folders_win.h"

#include <gtest/gtest.h>

#include "system/registry_win.h"
#include "system/sysinfo_win.h"
#include "system/utils_win.h"

namespace kv {
namespace {

// Reads a folder from a Windows query such as GetWindowsDirectoryA. The query returns the count of
// characters written without the terminating null, so the string holds exactly the answer. A
// failing query returns 0 and gives an empty string.
std::string SystemAnswer(UINT(WINAPI* query)(LPSTR, UINT)) {
  char buffer[MAX_PATH + 1] = {};
  return std::string(buffer, query(buffer, sizeof buffer));
}

TEST(PlainFolders, AsTheSystemReportsThem) {
  const std::string windows = SystemAnswer(GetWindowsDirectoryA);
  // The two forms of WindowsDir are expected to differ only in the trailing backslash that
  // TrailingBackslash adds or drops.
  EXPECT_EQ(WindowsDir(false), TrailingBackslash(windows, false));
  EXPECT_EQ(WindowsDir(true), TrailingBackslash(windows, true));
  EXPECT_EQ(SystemDir(false), TrailingBackslash(SystemAnswer(GetSystemDirectoryA), false));
  // ExeDir(true) ends in a backslash, so adding the test program's own file name must give ExePath
  // exactly.
  EXPECT_EQ(ExeDir(true) + "win_folders_test.exe", ExePath());
  EXPECT_NE(ExeDir(false).back(), '\\');
  EXPECT_EQ(TempDir(true).back(), '\\');
  EXPECT_TRUE(IsExistingFolder(TempDir(false)));
  EXPECT_FALSE(IsExistingFolder(""));
  EXPECT_FALSE(IsExistingFolder(ExePath()));
}

TEST(PlainFolders, System16FontAndProfile) {
  // NT systems keep a "system" folder beside "system32".
  std::string expected16 = SystemDir(false);
  // Drops the last "32" from the system folder, so "C:\Windows\system32" becomes
  // "C:\Windows\system".
  expected16.erase(expected16.rfind("32"), 2);
  // When that folder is absent, System16Dir is expected to fall back to the system folder itself.
  EXPECT_EQ(System16Dir(), IsExistingFolder(expected16) ? expected16 : SystemDir(false));
  const std::string fonts = ReadRegValue(
      "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
      "Fonts", "");
  // The font folder comes from the user's Shell Folders registry value when it names an existing
  // folder. Otherwise it is the Windows folder plus "Fonts".
  EXPECT_EQ(FontDir(), IsExistingFolder(fonts) ? fonts : WindowsDir(true) + "Fonts");
  const std::string profile = WindowsDir(true) + "Profiles\\" + GetRegisteredOwner();
  // A missing profile folder for the registered owner makes ProfileDir fall back to the Windows
  // folder, which already ends in a backslash.
  EXPECT_EQ(ProfileDir(true), IsExistingFolder(profile) ? profile + "\\" : WindowsDir(true));
}

TEST(OriginFolders, OwnPathWithoutTheSwitch) {
  EXPECT_EQ(OriginExe(), ExePath());
  EXPECT_EQ(OriginDir(), ExeDir(false));
}

TEST(ShellFolders, QueriesAnswerExistingFolders) {
  const std::string appData = FolderPath(CSIDL_AppData + CSIDL_FlagCreate);
  EXPECT_TRUE(IsExistingFolder(appData)) << appData;
  EXPECT_EQ(SpecialFolderDir(SpecialFolder::UserAppData, false), appData);
  const std::string desktop = SpecialFolderPath(CSIDL_DesktopDirectory);
  EXPECT_TRUE(IsExistingFolder(desktop)) << desktop;
  EXPECT_EQ(SpecialFolderDir(SpecialFolder::UserDesktop, true), desktop + "\\");
  // -1 is no folder id; both queries answer it with an empty string.
  EXPECT_EQ(FolderPath(-1), "");
  EXPECT_EQ(SpecialFolderPath(-1), "");
}

TEST(ShellFolders, EveryChainEndsInAFolderText) {
  const SpecialFolder all[] = {
      SpecialFolder::MyDocuments, SpecialFolder::User, SpecialFolder::DocumentsAndSettings,
      SpecialFolder::UserAppData, SpecialFolder::UserLocalAppData, SpecialFolder::UserStartMenu,
      SpecialFolder::UserStartProgramMenu, SpecialFolder::UserDesktop, SpecialFolder::AllUsers,
      SpecialFolder::AllUsersAppData, SpecialFolder::AllUsersDocuments,
      SpecialFolder::AllUsersStartMenu, SpecialFolder::AllUsersStartProgramMenu,
      SpecialFolder::AllUsersDesktop};
  for (SpecialFolder which : all) {
    const std::string dir = SpecialFolderDir(which, false);
    // Each chain must end in at least two characters, as short as a drive such as "C:".
    EXPECT_GE(dir.size(), 2u) << static_cast<int>(which);
    EXPECT_EQ(SpecialFolderDir(which, true), TrailingBackslash(dir, true));
  }
  const std::string documents = SpecialFolderDir(SpecialFolder::MyDocuments, false);
  if (IsExistingFolder(documents)) {
    // Checked only when the documents folder exists: the user folder is then its parent.
    EXPECT_EQ(SpecialFolderDir(SpecialFolder::User, false), ParentFolder(documents));
  }
}

TEST(ExpandVariables, WithTheSystemsValues) {
  SetInstallFolders("C:\\Prog", "C:\\Common", "");
  // With "\\" as separator, "C:\Prog" gains one backslash before "App.exe".
  EXPECT_EQ(ExpandVariables("<InstallDir>App.exe", "\\", true, true), "C:\\Prog\\App.exe");
  EXPECT_EQ(ExpandVariables("<WinDir>\\a.dll", "\\", true, true), WindowsDir(false) + "\\a.dll");
  EXPECT_EQ(ExpandVariables("<WinSysDir>", "\\", true, true), SystemDir(false));
  EXPECT_EQ(ExpandVariables("<SrcDir>x", "\\", true, true), ExeDir(true) + "x");
  EXPECT_EQ(ExpandVariables("<ProgramFilesDir>", "", false, true),
            ReadRegValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                         "ProgramFilesDir", ""));
  EXPECT_EQ(ExpandVariables("<UserName>|<LoggedUserName>", "", false, false),
            GetRegisteredOwner() + "|" + LoginUserName());
  // With the last flag false, <InstallDir> stays as literal text, while <UserName> above still
  // expands.
  EXPECT_EQ(ExpandVariables("<InstallDir>", "\\", false, false), "<InstallDir>");
  SetInstallFolders("", "", "");
}

TEST(ExpandVariables, DatesFromTheClock) {
  const DateTime now = LocalNow();
  // Date=6 selects year-month-day and Date=4 selects day-month-year.
  EXPECT_EQ(ExpandDateVariable("<Date=6>"), FormatDateTime("yyyy-mm-dd", now));
  EXPECT_EQ(ExpandVariables("v<Date=4>.log", "", false, false),
            "v" + FormatDateTime("dd-mm-yyyy", now) + ".log");
}

TEST(NormalizeDotDotPaths, AgainstTheCurrentFolder) {
  char current[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(sizeof current, current);
  const std::string here = TrailingBackslash(current, true);
  EXPECT_EQ(NormalizeDotDotPaths("C:\\Prog\\Sub\\..\\App.exe"), "C:\\Prog\\App.exe");
  // Commas become "|". A relative entry is resolved against the current folder, so "a\..\b"
  // becomes here + "b", while "c" stays as it is.
  EXPECT_EQ(NormalizeDotDotPaths(",a\\..\\b,c,"), "|" + here + "b|c|");
  // With both flags set, ExpandVariables also resolves ".." against the current folder.
  EXPECT_EQ(ExpandVariables("x\\..\\y", "\\", true, true), here + "y");
}

}  // namespace
}  // namespace kv
