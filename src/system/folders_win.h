// The system's side of the folder variables: the executable's, Windows, system and
// temporary folders, the shell's special folders with their fall-backs, folders kept in
// the registry, and ExpandVariables over all of them. State: the remembered origin
// executable and origin folder. Used by the update flow, the setup run and the log.
#pragma once

#include <windows.h>

#include <string>

#include "system/folders.h"

namespace kv {

// ---- Plain folders (TrailingBackslash (add) applied) -------------------------
std::string ExeDir(bool add);
std::string WindowsDir(bool add);
std::string SystemDir(bool add);
std::string TempDir(bool add);
std::string System16Dir();
std::string FontDir();
std::string ProfileDir(bool add);

// The setup file the user started: "/OriginExe=" once found, else ExePath.
std::string OriginExe();
// ParentFolder of OriginExe (ExeDir when that is empty), remembered after the first call.
std::string OriginDir();

// ---- Shell folders -------------------------------------------------------------
// SHGetSpecialFolderPathA of the system folder's shell32.dll, no creation; "" on failure.
std::string SpecialFolderPath(int csidl);
// SHGetFolderPathA of the system folder's SHFolder.dll; "" unless it answers S_OK.
std::string FolderPath(int csidl);
// The special folder after its fall-backs, asked of the system.
std::string SpecialFolderDir(SpecialFolder which, bool add);

// ---- Expansion -------------------------------------------------------------------
bool IsExistingFolder(const std::string& path);
std::string FullPathName(const std::string& path);  // "" on failure, never truncated
// The machine's values; the folders (every lookup of the table) only withFolders, the
// domain name only withDomain.
FolderValues SystemFolderValues(bool withFolders, bool withDomain = true);
std::string ExpandVariables(const std::string& text, const std::string& suffix,
                            bool normaliseDots, bool expandFolders);
std::string ExpandDateVariable(const std::string& text);
std::string NormalizeDotDotPaths(const std::string& text);

}  // namespace kv
