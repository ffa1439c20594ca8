// Folder variables and the special-folder fall-back chains, free of any system call.
#include "system/folders.h"

#include <cstdint>

#include "system/switches.h"

namespace kv {

namespace {

// Process-wide installation folders, empty until SetInstallFolders overwrites all three;
// ExpandVariablesWith does not read them and takes its folders from FolderValues instead.
std::string currentApplicationFolder;
std::string currentCommonFolder;
std::string currentAuxiliaryFolder;

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// PosText gives a 1-based position and 0 when sub is absent, so any non-zero result means found.
bool Contains(const std::string& text, const std::string& sub) { return PosText(sub, text) != 0; }

std::string Head(const std::string& text, std::size_t n) { return text.substr(0, n); }

// Whole days between 1 January 2000, 00:00 and now, fraction dropped.
std::string DaysSince2000(const DateTime& now) {
  // Only year, month and day are set; every other field of the epoch keeps what a default DateTime
  // holds.
  DateTime epoch;
  epoch.year = 2000;
  epoch.month = 1;
  epoch.day = 1;
  std::int64_t seconds = DateTimeToSeconds(now) - DateTimeToSeconds(epoch);
  // A clock set before 2000 still yields a positive count, the distance back to the epoch.
  if (seconds < 0) seconds = -seconds;
  // Integer division drops the fraction: 2 January 2000 at 18:00 is 151200 seconds, giving "1".
  return std::to_string(seconds / 86400);
}

// Maps the code character of "<Date=c>" to a pattern; callers pass only '#' or '0' to '7', so the
// default case serves '7'.
std::string DateTextFor(char code, const FolderValues& v) {
  const char* pattern = nullptr;
  switch (code) {
    case '#': pattern = "dd/mmmm/yyyy"; break;
    case '0': return DaysSince2000(v.now);
    case '1': pattern = "dd-mm-yy"; break;
    case '2': pattern = "mm-dd-yy"; break;
    case '3': pattern = "yy-mm-dd"; break;
    case '4': pattern = "dd-mm-yyyy"; break;
    case '5': pattern = "mm-dd-yyyy"; break;
    case '6': pattern = "yyyy-mm-dd"; break;
    default: pattern = "yyyy-mm-dd hh:nn:ss"; break;  // '7'
  }
  return FormatDateTime(pattern, v.now, v.dateSeparator, v.timeSeparator, v.monthName);
}

// Variables with no value in the stub: what was entered or chosen inside a setup.
const char* const SetupOnlyVariables[] = {
    "<EnteredUserName>", "<EnteredCompanyName>", "<EnteredSerialNum>",
    "<EnteredStartProgramMenu>", "<VendorCompanyName>", "<ProjectName>",
    "<ProgramDescriptiveName>", "<ProgramVersion>", "<SelectedLanguage>",
};

// Each name is replaced whatever its case, and the setup-only variables become empty text so no
// unexpanded name is left behind.
std::string ReplaceIdentityVariables(std::string t, const FolderValues& v) {
  t = ReplaceAll(t, "<LoggedUserName>", v.loggedUserName, true);
  t = ReplaceAll(t, "<UserName>", v.userName, true);
  t = ReplaceAll(t, "<CompanyName>", v.companyName, true);
  t = ReplaceAll(t, "<ComputerName>", v.computerName, true);
  t = ReplaceAll(t, "<CurrentDomainName>", v.currentDomainName, true);
  t = ReplaceAll(t, "<LastExecutableExitCode>", "0", true);  // the stub keeps no exit code
  for (const char* name : SetupOnlyVariables) t = ReplaceAll(t, name, "", true);
  return t;
}

// The folder variables in their fixed order. A value holding a later variable is
// expanded again by that later step; an explicit folder found before the installation
// folders (the text no longer equals the checkpoint) removes the installation folders.
std::string ReplaceFolderVariables(std::string t, const std::string& checkpoint,
                                   const std::string& suffix, const FolderValues& v) {
  // Every step rewrites t in place, so a value containing a variable handled further down the list
  // is expanded by that later step.
  auto put = [&](const char* name, const std::string& value, const std::string& sfx) {
    t = ReplaceFolderVariable(t, name, value, sfx);
  };
  const std::string none;

  put("<UnInstallExePath>", "", none);
  // The run-time slots are visited only when one appears, which saves eight scans for ordinary
  // texts.
  if (Contains(t, "<RunTimeDir_")) {
    for (int slot = 1; slot <= 8; ++slot)  // the run-time slots are never filled here
      put(("<RunTimeDir_" + std::to_string(slot) + ">").c_str(), "", suffix);
  }
  put("<Application Folder>", v.applicationFolder, suffix);
  put("<Common Folder>", v.commonFolder, suffix);
  put("<Auxiliary Folder>", v.auxiliaryFolder, suffix);
  put("<Windows Directory>", v.windowsDir, suffix);
  put("<System Directory>", v.systemDir, suffix);
  put("<System16 Directory>", v.system16Dir, suffix);
  // Once any explicit folder variable above has changed t, the installation-folder names are
  // removed without value or suffix; otherwise they are left for the steps below.
  for (const char* name : {"<InstallDir>", "<InstallCommonDir>", "<InstallAuxDir>"}) {
    if (t != checkpoint) put(name, "", none);
  }
  put("<AbsoluteDir>", "", none);
  put("<InstallDir>", v.applicationFolder, suffix);
  put("<InstallCommonDir>", v.commonFolder, suffix);
  put("<InstallAuxDir>", v.auxiliaryFolder, suffix);
  // Removed a second time to catch an "<AbsoluteDir>" brought in by an installation folder's
  // value.
  put("<AbsoluteDir>", "", none);
  put("<WinDir>", v.windowsDir, suffix);
  put("<WinSysDir>", v.systemDir, suffix);
  put("<WinSys32Dir>", v.systemDir, suffix);
  put("<WinSys16Dir>", v.system16Dir, suffix);
  // Drive forms take the first characters of the folder: "C:\App" gives "C:\" here and "C:" for
  // the Disk forms; an empty folder gives "".
  put("<InstallDrive>", Head(v.applicationFolder, 3), none);
  put("<WinDrive>", Head(v.windowsDir, 3), none);
  put("<WinSysDrive>", Head(v.systemDir, 3), none);
  put("<OriginDrive>", Head(v.originDir, 3), none);
  put("<InstallDisk>", Head(v.applicationFolder, 2), none);
  put("<WinDisk>", Head(v.windowsDir, 2), none);
  put("<WinSysDisk>", Head(v.systemDir, 2), none);
  put("<OriginDisk>", Head(v.originDir, 2), none);
  put("<StartMenuDir>", v.startMenuDir, suffix);
  put("<ProgramFilesDir>", v.programFilesDir, suffix);
  put("<CommonFilesDir>", v.commonFilesDir, suffix);
  put("<FontDir>", v.fontDir, suffix);
  put("<SrcDir>", v.exeDir, suffix);
  put("<OriginDir>", v.originDir, suffix);
  put("<TempDir>", v.tempDir, suffix);
  // Takes the executable's folder, the same value as "<SrcDir>".
  put("<ServiceDir>", v.exeDir, suffix);
  put("<UserDir>", v.userDir, suffix);
  put("<UserAppDataDir>", v.userAppDataDir, suffix);
  put("<UserLocalAppDataDir>", v.userLocalAppDataDir, suffix);
  put("<MyDocumentsDir>", v.myDocumentsDir, suffix);
  put("<UserStartMenuDir>", v.userStartMenuDir, suffix);
  put("<UserStartProgramMenuDir>", v.userStartProgramMenuDir, suffix);
  put("<UserDesktopDir>", v.userDesktopDir, suffix);
  put("<DocumentsAndSettingsDir>", v.documentsAndSettingsDir, suffix);
  put("<AllUsersDir>", v.allUsersDir, suffix);
  put("<AllUsersAppDataDir>", v.allUsersAppDataDir, suffix);
  put("<AllUsersDocumentsDir>", v.allUsersDocumentsDir, suffix);
  put("<AllUsersStartMenuDir>", v.allUsersStartMenuDir, suffix);
  put("<AllUsersStartProgramMenuDir>", v.allUsersStartProgramMenuDir, suffix);
  put("<AllUsersDesktopDir>", v.allUsersDesktopDir, suffix);
  return t;
}

// True for a ".." step after or before a backslash, such as "C:\App\..\x" or "..\x"; a lone ".."
// does not count.
bool HasDotDotStep(const std::string& text) {
  return text.find("\\..") != std::string::npos || text.find("..\\") != std::string::npos;
}

// FolderPath, then its parent while each step names an existing folder (depth 1 or 2).
std::string FolderPathParents(int csidl, int depth, const ShellQueries& q) {
  // Walks up only while the current path is an existing folder: "C:\Users\Ann\Documents" at depth
  // 2 yields "C:\Users", without a trailing backslash.
  std::string r = q.folderPath(csidl);
  for (int i = 0; i < depth && q.isFolder(r); ++i) r = ParentFolder(r);
  return r;
}

std::string UserFolder(const ShellQueries& q) {
  std::string r = FolderPathParents(CSIDL_Personal + CSIDL_FlagCreate, 1, q);
  // The parent of My Documents, else the profile folder without a trailing backslash.
  return q.isFolder(r) ? r : q.profileDir(false);
}

std::string AllUsersFolder(const ShellQueries& q) {
  std::string r = FolderPathParents(CSIDL_CommonAppData + CSIDL_FlagCreate, 1, q);
  // The parent of the common application-data folder, else the Windows folder.
  return q.isFolder(r) ? r : q.windowsDir(false);
}

// Start menu, programs menu or desktop: the shell's answer, then the user's folder,
// then the all-users folder, each followed by tail.
std::string MenuChain(int csidl, const std::string& tail, bool userStep, const ShellQueries& q) {
  std::string r = q.specialFolderPath(csidl);
  // The all-users menus pass userStep false and skip the user's folder; the last fall-back is
  // returned even when it is not a folder.
  if (userStep && !q.isFolder(r)) r = TrailingBackslash(UserFolder(q), true) + tail;
  if (!q.isFolder(r)) r = TrailingBackslash(AllUsersFolder(q), true) + tail;
  return r;
}

std::string SpecialFolderRaw(SpecialFolder which, const ShellQueries& q) {
  // Only the folderPath queries carry the create flag; the MenuChain queries use the bare
  // identifier.
  const int create = CSIDL_FlagCreate;
  std::string r;
  switch (which) {
    case SpecialFolder::MyDocuments:
      r = q.folderPath(CSIDL_Personal + create);
      return q.isFolder(r) ? r : q.profileDir(true) + "My Documents";
    case SpecialFolder::User:
      return UserFolder(q);
    case SpecialFolder::DocumentsAndSettings:
      r = FolderPathParents(CSIDL_Personal + create, 2, q);
      return q.isFolder(r) ? r : q.profileDir(false);
    case SpecialFolder::UserAppData:
      r = q.folderPath(CSIDL_AppData + create);
      return q.isFolder(r) ? r : q.profileDir(true) + "Application Data";
    case SpecialFolder::UserLocalAppData:
      r = q.folderPath(CSIDL_LocalAppData + create);
      // Falls back to the same "Application Data" folder as the roaming case.
      return q.isFolder(r) ? r : q.profileDir(true) + "Application Data";
    case SpecialFolder::UserStartMenu:
      return MenuChain(CSIDL_StartMenu, "Start Menu", true, q);
    case SpecialFolder::UserStartProgramMenu:
      return MenuChain(CSIDL_Programs, "Start Menu\\Programs", true, q);
    case SpecialFolder::UserDesktop:
      return MenuChain(CSIDL_DesktopDirectory, "Desktop", true, q);
    case SpecialFolder::AllUsers:
      return AllUsersFolder(q);
    case SpecialFolder::AllUsersAppData:
      r = q.folderPath(CSIDL_CommonAppData + create);
      return q.isFolder(r) ? r : q.windowsDir(true) + "Application Data";
    case SpecialFolder::AllUsersDocuments:
      r = q.folderPath(CSIDL_CommonDocuments + create);
      return q.isFolder(r) ? r : q.windowsDir(true) + "Documents";
    case SpecialFolder::AllUsersStartMenu:
      return MenuChain(CSIDL_CommonStartMenu, "Start Menu", false, q);
    case SpecialFolder::AllUsersStartProgramMenu:
      return MenuChain(CSIDL_CommonPrograms, "Start Menu\\Programs", false, q);
    case SpecialFolder::AllUsersDesktop:
      return MenuChain(CSIDL_CommonDesktopDirectory, "Desktop", false, q);
  }
  // Reached only for a value outside the enumeration, giving "".
  return r;
}

}  // namespace

void SetInstallFolders(const std::string& application, const std::string& common,
                       const std::string& auxiliary) {
  currentApplicationFolder = application;
  currentCommonFolder = common;
  currentAuxiliaryFolder = auxiliary;
}

std::string ApplicationFolder() { return currentApplicationFolder; }
std::string CommonFolder() { return currentCommonFolder; }
std::string AuxiliaryFolder() { return currentAuxiliaryFolder; }

bool NeedsDomainName(const std::string& text) {
  return PosText("<CurrentDomainName>", text) != 0;
}

std::string ExpandVariablesWith(const std::string& text, const std::string& suffix,
                                bool normaliseDots, bool expandFolders,
                                const FolderValues& values) {
  std::string result = text;
  // Text without "<" skips all replacement and can only be changed by the ".." step below.
  if (text.find('<') != std::string::npos) {
    std::string t = text;
    if (Contains(t, "<Date=")) t = ExpandDateVariableWith(t, values);
    t = ReplaceIdentityVariables(t, values);
    // The text after date and identity replacement; ReplaceFolderVariables compares against it to
    // tell whether an explicit folder was found.
    const std::string checkpoint = t;
    result = checkpoint;
    if (expandFolders) {
      t = ReplaceFolderVariables(t, checkpoint, suffix, values);
      // Only a text the folder step changed goes through CollapseBackslashes: with suffix "\" and
      // applicationFolder "C:\App", "<InstallDir>\bin" is "C:\App\\bin" before that call.
      if (t != checkpoint) result = CollapseBackslashes(t, false);
    }
  }
  // Runs whether or not any variable was present.
  if (normaliseDots) result = NormalizeDotDotPaths(result, values.fullPath);
  return result;
}

std::string ExpandDateVariableWith(const std::string& text, const FolderValues& values) {
  const std::size_t i = PosText("<Date=", text);
  // Needs a ">" at or after the start of "<Date="; without one the text is returned unchanged.
  if (i == 0 || PosTextFrom(">", text, i) == 0) return text;
  std::string t = text;
  // Removes the six characters "<Date=", leaving the code character at the same 1-based position
  // i.
  t.erase(i - 1, 6);
  // "<Date=" ending the text leaves no code character to read.
  if (i - 1 >= t.size()) return text;
  const char c = t[i - 1];
  if (c != '#' && (c < '0' || c > '7')) return text;
  // For "x<Date=6>y", i is 2: after the first erase t is "x6>y", and erasing "6>" here leaves "xy"
  // to receive the date text at position 1.
  t.erase(i - 1, 2);
  t.insert(i - 1, DateTextFor(c, values));
  return t;
}

std::string ReplaceFolderVariable(const std::string& text, const std::string& name,
                                  const std::string& value, const std::string& suffix) {
  const std::size_t p = PosText(name, text);
  if (p == 0 || name.empty()) return text;
  const std::size_t q = p + name.size();  // 1-based position just after the occurrence
  // q past the end means the first occurrence ends the text, which drops the suffix.
  bool dropSuffix = q > text.size();
  if (!dropSuffix) {
    const char next = text[q - 1];
    const char first = text.front();
    // The list case: text that begins and ends with the same non-letter delimiter, with that
    // delimiter just after the name. For example, "|<InstallDir>|x|" gets no suffix. The first
    // occurrence decides for every occurrence.
    dropSuffix = next == ' ' ||
                 (first == text.back() && next == first && first != '<' && !IsAsciiLetter(first));
  }
  return ReplaceAll(text, name, dropSuffix ? value : value + suffix, true);
}

std::string NormalizeDotDotPaths(const std::string& text, FullPathFunc fullPath) {
  if (!HasDotDotStep(text) || fullPath == nullptr) return text;
  // text[0] exists because HasDotDotStep found a step; a text that starts with "," or "|" is
  // treated as a list.
  const int n = (text[0] == ',' || text[0] == '|') ? ListCount(text) : 0;
  if (n == 0) {
    const std::string full = fullPath(text);
    // A failed resolution keeps the text as it was.
    return full.empty() ? text : full;
  }
  std::string list = text;
  for (int i = 0; i < n; ++i) {
    const std::string item = ListItem(list, i, "");
    // Items without a ".." step are left untouched and not resolved.
    if (!HasDotDotStep(item)) continue;
    const std::string full = fullPath(item);
    if (!full.empty()) ListSetItem(list, i, full);
  }
  return list;
}

std::string ParentFolder(const std::string& path) {
  // "C:\" cuts at its backslash and gives "C:"; "C:foo" cuts at the colon and also gives "C:"; a
  // path with neither separator gives "".
  const std::size_t cut = path.find_last_of("\\:");
  if (cut == std::string::npos) return std::string();
  return TrailingBackslash(path.substr(0, cut + 1), false);
}

std::string SpecialFolderDir(SpecialFolder which, bool add, const ShellQueries& queries) {
  return TrailingBackslash(SpecialFolderRaw(which, queries), add);
}

std::string System16DirOf(const std::string& systemDir, const std::string& windowsDir,
                          bool (*isFolder)(const std::string&)) {
  std::string candidate = systemDir;
  // LastPos is 1-based: "C:\Windows\System32" loses its last "32" and becomes "C:\Windows\System".
  const std::size_t p = LastPos("32", candidate);
  if (p != 0) candidate.erase(p - 1, 2);
  if (isFolder(candidate)) return candidate;
  candidate = TrailingBackslash(windowsDir, true) + "System";
  if (isFolder(candidate)) return candidate;
  // When neither candidate exists, the system folder itself is returned.
  return systemDir;
}

std::string FontDirOf(const std::string& registryFonts, const std::string& windowsDir,
                      bool (*isFolder)(const std::string&)) {
  if (isFolder(registryFonts)) return registryFonts;
  return TrailingBackslash(windowsDir, true) + "Fonts";
}

std::string ProfileDirOf(const std::string& windowsDir, const std::string& owner, bool add,
                         bool (*isFolder)(const std::string&)) {
  std::string dir = TrailingBackslash(windowsDir, true) + "Profiles\\" + owner;
  // Without such a profile folder the Windows folder is used; the add flag applies to whichever of
  // the two is returned.
  if (!isFolder(dir)) dir = TrailingBackslash(windowsDir, false);
  return TrailingBackslash(dir, add);
}

std::string OriginExeFrom(const std::string& commandTail, const std::string& exePath) {
  const std::string value = ParamValueIn(commandTail, "/OriginExe=");
  // An empty or missing "/OriginExe=" value gives the executable's own path.
  return value.empty() ? exePath : value;
}

}  // namespace kv
