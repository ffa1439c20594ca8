// Folder values asked of the system, fed to the platform-free expansion.
#include "system/folders_win.h"

#include <vector>

#include "system/files_win.h"
#include "system/registry_win.h"
#include "system/sysinfo_win.h"
#include "system/system_libraries_win.h"
#include "system/utils_win.h"

namespace kv {

namespace {

// Empty means not yet found: a call that finds no "/OriginExe=" value remembers nothing, so each
// later call asks ParamValue again and answers ExePath.
std::string originExe;  // the "/OriginExe=" value, once found
std::string currentOriginDir;  // set on the first OriginDir call
// Kept apart from currentOriginDir because that text may stay empty; once true, OriginDir answers
// the remembered value without asking again.
bool originDirKnown = false;

const char VersionKey[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
const char ShellFoldersKey[] =
    "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Calls a folder query that answers the length it needs when the buffer is too small,
// growing the buffer until the answer fits.
template <typename Query>
std::string AskFolder(Query query) {
  std::vector<char> buffer(256, '\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    // The Windows folder calls answer the length copied, terminator excluded, when it fits, and
    // the size needed, terminator included, when it does not. A 300-character folder first answers
    // 301 against 256; the buffer grows to 302 and the second call answers 300, which is below
    // 302. An answer of 0, or four answers that never fit, give an empty text.
    const UINT n = query(buffer.data(), static_cast<UINT>(buffer.size()));
    if (n == 0) return std::string();
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.assign(n + 1, '\0');
  }
  return std::string();
}

bool IsFolderQuery(const std::string& path) { return IsExistingFolder(path); }

// Built once, on the first call; the braces fill ShellQueries in its member order, so the entries
// must keep that order.
const ShellQueries& SystemShellQueries() {
  static const ShellQueries queries = {FolderPath, SpecialFolderPath, ProfileDir, WindowsDir,
                                       IsFolderQuery};
  return queries;
}

void FillDateValues(FolderValues& v) {
  v.now = LocalNow();
  v.dateSeparator = LocaleDateSeparator();
  v.timeSeparator = LocaleTimeSeparator();
  // Needs v.now filled above: the month name is the one for the current local month.
  v.monthName = LocaleMonthName(v.now.month);
}

// A zero-terminated answer in a zero-filled buffer of 1025 bytes.
std::string BufferText(const char* buffer) { return std::string(buffer); }

}  // namespace

// Everything up to and including the last backslash of ExePath: "C:\App\setup.exe" gives
// "C:\App\"; a path with no backslash gives an empty folder before TrailingBackslash is applied.
std::string ExeDir(bool add) {
  const std::string path = ExePath();
  const std::size_t cut = path.rfind('\\');
  return TrailingBackslash(cut == std::string::npos ? std::string() : path.substr(0, cut + 1),
                           add);
}

std::string WindowsDir(bool add) {
  // The lambda fits the Windows call to the (buffer, size) shape that AskFolder calls.
  return TrailingBackslash(AskFolder([](char* b, UINT n) { return GetWindowsDirectoryA(b, n); }),
                           add);
}

std::string SystemDir(bool add) {
  return TrailingBackslash(AskFolder([](char* b, UINT n) { return GetSystemDirectoryA(b, n); }),
                           add);
}

std::string TempDir(bool add) { return TrailingBackslash(SystemTempPath(), add); }

// The platform-free choice gets the system and Windows folders without a trailing backslash, plus
// the folder test.
std::string System16Dir() { return System16DirOf(SystemDir(false), WindowsDir(false), IsFolderQuery); }

std::string FontDir() {
  // The Fonts value of the user's Shell Folders key, "" when absent, is the first candidate handed
  // to FontDirOf along with the Windows folder.
  return FontDirOf(ReadRegValue(ShellFoldersKey, "Fonts", ""), WindowsDir(false), IsFolderQuery);
}

std::string ProfileDir(bool add) {
  return ProfileDirOf(WindowsDir(false), GetRegisteredOwner(), add, IsFolderQuery);
}

std::string OriginExe() {
  if (!originExe.empty()) return originExe;
  originExe = ParamValue("/OriginExe=");
  return originExe.empty() ? ExePath() : originExe;
}

std::string OriginDir() {
  if (!originDirKnown) {
    // An empty parent, as for a bare file name, falls back to the executable's own folder.
    currentOriginDir = ParentFolder(OriginExe());
    if (currentOriginDir.empty()) currentOriginDir = ExeDir(false);
    originDirKnown = true;
  }
  return currentOriginDir;
}

std::string SpecialFolderPath(int csidl) {
  using Query = BOOL(WINAPI*)(HWND, LPSTR, int, BOOL);
  auto query = reinterpret_cast<Query>(
      SystemLibraryProc("shell32.dll", "SHGetSpecialFolderPathA"));
  // Bound at run time; when the library or its export is missing the answer is empty.
  if (query == nullptr) return std::string();
  // Zero-filled so that BufferText, which reads up to the first zero, always finds a terminator.
  char buffer[1025] = {};
  // FALSE as the last argument asks the shell not to create a missing folder.
  if (!query(nullptr, buffer, csidl, FALSE)) return std::string();
  return BufferText(buffer);
}

std::string FolderPath(int csidl) {
  using Query = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
  auto query = reinterpret_cast<Query>(
      SystemLibraryProc("SHFolder.dll", "SHGetFolderPathA"));
  if (query == nullptr) return std::string();
  char buffer[1025] = {};
  // Only S_OK counts: any other answer, S_FALSE included, gives an empty text.
  if (query(nullptr, csidl, nullptr, 0, buffer) != S_OK) return std::string();
  return BufferText(buffer);
}

std::string SpecialFolderDir(SpecialFolder which, bool add) {
  return SpecialFolderDir(which, add, SystemShellQueries());
}

bool IsExistingFolder(const std::string& path) {
  if (path.empty()) return false;
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // A missing path answers INVALID_FILE_ATTRIBUTES, and an existing file lacks the directory bit;
  // both give false.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string FullPathName(const std::string& path) {
  if (path.empty()) return std::string();
  std::vector<char> buffer(MAX_PATH + 1, '\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD n = GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()),
                                     buffer.data(), nullptr);
    // Same size convention as AskFolder, started at MAX_PATH + 1: 0 is failure, a value below the
    // buffer size is the length written, anything else is the size needed.
    if (n == 0) return std::string();
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.assign(n + 1, '\0');
  }
  return std::string();
}

FolderValues SystemFolderValues(bool withFolders, bool withDomain) {
  FolderValues v;
  v.fullPath = FullPathName;
  v.loggedUserName = LoginUserName();
  v.userName = GetRegisteredOwner();
  v.companyName = GetRegisteredOrganization();
  v.computerName = ComputerName();
  // The domain lookup is made only when the caller asks for it.
  if (withDomain) v.currentDomainName = GetCurrentDomainName();
  FillDateValues(v);
  // Without folders the value stops here with names and dates only, and no folder, registry or
  // shell lookup is made.
  if (!withFolders) return v;

  v.applicationFolder = ApplicationFolder();
  v.commonFolder = CommonFolder();
  v.auxiliaryFolder = AuxiliaryFolder();
  v.windowsDir = WindowsDir(false);
  v.systemDir = SystemDir(false);
  v.system16Dir = System16Dir();
  v.originDir = OriginDir();
  // Read from the registry as stored; an absent value leaves an empty text.
  v.startMenuDir = ReadRegValue(ShellFoldersKey, "Start Menu", "");
  v.programFilesDir = ReadRegValue(VersionKey, "ProgramFilesDir", "");
  v.commonFilesDir = ReadRegValue(VersionKey, "CommonFilesDir", "");
  v.fontDir = FontDir();
  v.exeDir = ExeDir(false);
  v.tempDir = TempDir(false);
  v.userDir = SpecialFolderDir(SpecialFolder::User, false);
  v.userAppDataDir = SpecialFolderDir(SpecialFolder::UserAppData, false);
  v.userLocalAppDataDir = SpecialFolderDir(SpecialFolder::UserLocalAppData, false);
  v.myDocumentsDir = SpecialFolderDir(SpecialFolder::MyDocuments, false);
  v.userStartMenuDir = SpecialFolderDir(SpecialFolder::UserStartMenu, false);
  v.userStartProgramMenuDir = SpecialFolderDir(SpecialFolder::UserStartProgramMenu, false);
  v.userDesktopDir = SpecialFolderDir(SpecialFolder::UserDesktop, false);
  v.documentsAndSettingsDir = SpecialFolderDir(SpecialFolder::DocumentsAndSettings, false);
  v.allUsersDir = SpecialFolderDir(SpecialFolder::AllUsers, false);
  v.allUsersAppDataDir = SpecialFolderDir(SpecialFolder::AllUsersAppData, false);
  v.allUsersDocumentsDir = SpecialFolderDir(SpecialFolder::AllUsersDocuments, false);
  v.allUsersStartMenuDir = SpecialFolderDir(SpecialFolder::AllUsersStartMenu, false);
  v.allUsersStartProgramMenuDir = SpecialFolderDir(SpecialFolder::AllUsersStartProgramMenu, false);
  v.allUsersDesktopDir = SpecialFolderDir(SpecialFolder::AllUsersDesktop, false);
  return v;
}

std::string ExpandVariables(const std::string& text, const std::string& suffix,
                            bool normaliseDots, bool expandFolders) {
  // Text without '<' holds no variable, so no machine values are gathered: only FullPathName is
  // given, for the ".." resolution, and folder expansion is turned off.
  if (text.find('<') == std::string::npos) {
    FolderValues plain;  // nothing to replace: only the ".." resolution may apply
    plain.fullPath = FullPathName;
    return ExpandVariablesWith(text, suffix, normaliseDots, false, plain);
  }
  // The domain name is looked up only when NeedsDomainName finds that the text uses it.
  return ExpandVariablesWith(text, suffix, normaliseDots, expandFolders,
                             SystemFolderValues(expandFolders, NeedsDomainName(text)));
}

std::string ExpandDateVariable(const std::string& text) {
  FolderValues v;
  // Only the date fields are filled; the rest of v keeps its defaults.
  FillDateValues(v);
  return ExpandDateVariableWith(text, v);
}

std::string NormalizeDotDotPaths(const std::string& text) {
  return NormalizeDotDotPaths(text, FullPathName);
}

}  // namespace kv
