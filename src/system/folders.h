// Folder variables ("<InstallDir>", "<UserAppDataDir>", "<Date=6>" ...) turned into paths,
// and the fall-back chains behind the special folders. The folder values come from the
// caller (folders_win.cpp asks the system), so every rule here runs on the host too.
// State: the three installation folders of SetInstallFolders. Used by the update flow.
#pragma once

#include <string>

#include "system/text.h"

namespace kv {

// ---- Installation folders (process-wide, empty at start) -------------------
void SetInstallFolders(const std::string& application, const std::string& common,
                       const std::string& auxiliary);
std::string ApplicationFolder();
std::string CommonFolder();
std::string AuxiliaryFolder();

// Resolves a path to its full form ("." and ".." steps, relative paths); empty on failure.
using FullPathFunc = std::string (*)(const std::string& path);

// Everything an expansion needs to know about the machine. Folders carry no trailing
// backslash (except as stored by SetInstallFolders or the registry). The Win32 side fills
// the identity and date values for any text with "<", the folders when they are asked for.
struct FolderValues {
  // Identity of the user and machine.
  std::string loggedUserName, userName, companyName, computerName, currentDomainName;
  // Clock and locale for "<Date=c>".
  DateTime now;
  std::string dateSeparator = "/", timeSeparator = ":", monthName;
  // Installation, system and program folders.
  std::string applicationFolder, commonFolder, auxiliaryFolder;
  std::string windowsDir, systemDir, system16Dir, originDir, exeDir, tempDir, fontDir;
  std::string startMenuDir, programFilesDir, commonFilesDir;  // registry values, "" when missing
  // Shell special folders (after their fall-backs).
  std::string userDir, userAppDataDir, userLocalAppDataDir, myDocumentsDir;
  std::string userStartMenuDir, userStartProgramMenuDir, userDesktopDir, documentsAndSettingsDir;
  std::string allUsersDir, allUsersAppDataDir, allUsersDocumentsDir;
  std::string allUsersStartMenuDir, allUsersStartProgramMenuDir, allUsersDesktopDir;
  // Full-path resolution for NormalizeDotDotPaths; nullptr leaves texts as they are.
  FullPathFunc fullPath = nullptr;
};

// ---- Expansion --------------------------------------------------------------
// Replaces date, identity and (with expandFolders) folder variables; with normaliseDots
// resolves ".." steps. The update flow passes suffix "\", true, true.
std::string ExpandVariablesWith(const std::string& text, const std::string& suffix,
                                bool normaliseDots, bool expandFolders,
                                const FolderValues& values);

// True when text names <CurrentDomainName> (any case): only then is the domain looked
// up, a query that may wait on the network (an offline laptop of a domain) without
// pumping messages.
bool NeedsDomainName(const std::string& text);

// Expands the first "<Date=c>" (c is "#" or "0".."7"); any other text comes back unchanged.
std::string ExpandDateVariableWith(const std::string& text, const FolderValues& values);

// Replaces every name (ignoring case) by value + suffix; the suffix is dropped when the
// first occurrence ends the text, is followed by a blank, or ends an item of a delimited list.
std::string ReplaceFolderVariable(const std::string& text, const std::string& name,
                                  const std::string& value, const std::string& suffix);

// Resolves a text holding "\.." or "..\": the whole text, or each such item of a list
// that begins with "," or "|" (the list may come back with another separator).
std::string NormalizeDotDotPaths(const std::string& text, FullPathFunc fullPath);

// The path up to its last "\" or ":", without a trailing backslash.
std::string ParentFolder(const std::string& path);

// ---- Fall-back chains of the special folders ---------------------------------
// Shell folder identifiers (CSIDL numbers).
constexpr int CSIDL_Programs = 2;
constexpr int CSIDL_Personal = 5;
constexpr int CSIDL_StartMenu = 11;
constexpr int CSIDL_DesktopDirectory = 16;
constexpr int CSIDL_CommonStartMenu = 22;
constexpr int CSIDL_CommonPrograms = 23;
constexpr int CSIDL_CommonDesktopDirectory = 25;
constexpr int CSIDL_AppData = 26;
constexpr int CSIDL_LocalAppData = 28;
constexpr int CSIDL_CommonAppData = 35;
constexpr int CSIDL_CommonDocuments = 46;
constexpr int CSIDL_FlagCreate = 0x8000;

// What the chains ask of the system; each answers "" when it has nothing.
struct ShellQueries {
  std::string (*folderPath)(int csidl);         // shell-folder query (SHGetFolderPath)
  std::string (*specialFolderPath)(int csidl);  // special-folder query (SHGetSpecialFolderPath)
  std::string (*profileDir)(bool add);
  std::string (*windowsDir)(bool add);
  bool (*isFolder)(const std::string& path);    // non-empty and an existing directory
};

enum class SpecialFolder {
  MyDocuments, User, DocumentsAndSettings, UserAppData, UserLocalAppData,
  UserStartMenu, UserStartProgramMenu, UserDesktop,
  AllUsers, AllUsersAppData, AllUsersDocuments,
  AllUsersStartMenu, AllUsersStartProgramMenu, AllUsersDesktop,
};

// The special folder after its fall-backs, then TrailingBackslash (add).
std::string SpecialFolderDir(SpecialFolder which, bool add, const ShellQueries& queries);

// "system" beside "system32" when it exists, else windows\System, else the system folder.
std::string System16DirOf(const std::string& systemDir, const std::string& windowsDir,
                          bool (*isFolder)(const std::string&));
// The registry's "Fonts" folder when it exists, else the Windows folder's "Fonts".
std::string FontDirOf(const std::string& registryFonts, const std::string& windowsDir,
                      bool (*isFolder)(const std::string&));
// windows\Profiles\<owner> when it exists, else the Windows folder; then TrailingBackslash.
std::string ProfileDirOf(const std::string& windowsDir, const std::string& owner, bool add,
                         bool (*isFolder)(const std::string&));

// The origin executable: the "/OriginExe=" value of the command tail, else exePath.
std::string OriginExeFrom(const std::string& commandTail, const std::string& exePath);

}  // namespace kv
