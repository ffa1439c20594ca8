#include "package/temp_folders_win.h"

#include <windows.h>

#include <cstdint>

#include "system/debug_channel.h"
#include "system/file_rules.h"
#include "system/files_win.h"
#include "system/folders_win.h"
#include "system/text.h"
#include "system/utils_win.h"

namespace kv {
namespace {

const char LockFileName[] = "~kavrin.lck";

std::string setupFolder;
bool setupFolderMade = false;
HANDLE setupLock = INVALID_HANDLE_VALUE;
std::string altRoot;
std::string altFolder;

// Low 16 bits of the executable's packed DOS last-write time; 65535 when unreadable.
std::uint32_t ExeTimeOfDay() {
  WIN32_FILE_ATTRIBUTE_DATA data;
  FILETIME local;
  WORD dosDate = 0, dosTime = 0;
  if (!GetFileAttributesExA(ExePath().c_str(), GetFileExInfoStandard, &data) ||
      !FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) ||
      !FileTimeToDosDateTime(&local, &dosDate, &dosTime)) {
    return 65535;
  }
  return dosTime;
}

std::string LockPath(const std::string& folder) { return folder + "\\" + LockFileName; }

// Another running setup keeps its lock file open without delete sharing.
bool HeldByAnotherSetup(const std::string& folder) {
  const std::string lock = LockPath(folder);
  if (GetFileAttributesA(lock.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  if (DeleteFileA(lock.c_str())) return false;
  const DWORD error = GetLastError();
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
}

// The relaunched copy of a CD setup runs from inside the folder: keep it.
bool HoldsRunningExe(const std::string& folder) {
  return UpperCase(ExeDir(false)) == UpperCase(StripTrailingBackslash(folder));
}

// Open until the folder is removed; deleted by the system when this process ends.
void TakeLock(const std::string& folder) {
  setupLock = CreateFileA(LockPath(folder).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                          nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY |
                              FILE_FLAG_DELETE_ON_CLOSE,
                          nullptr);
}

void ReleaseLock() {
  if (setupLock != INVALID_HANDLE_VALUE) CloseHandle(setupLock);
  setupLock = INVALID_HANDLE_VALUE;
}

bool FolderExists(const std::string& folder) {
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFixedDrive(char letter) {
  const std::string root = std::string(1, letter) + ":\\";
  return GetDriveTypeA(root.c_str()) == DRIVE_FIXED;
}

// Free space of the drive when a probe folder there can be written; -1 otherwise.
double ProbeDrive(char letter) {
  std::string probe = std::string(1, letter) + ":\\TEMP";
  if (FolderExists(probe)) probe += "\\TEMP" + RandomNumberText(10000, 100000);
  ForceFolders(probe);
  double free = -1;
  const std::string file = probe + "\\~aa.tmp";
  WriteStringToFile(file, "aa");
  if (GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES) free = DiskFreeSpace(probe);
  DeleteFolderTree(probe, false);
  return free;
}

}  // namespace

bool ForceFolders(const std::string& folder) {
  const std::string path = StripTrailingBackslash(folder);
  if (path.empty()) return false;
  if (FolderExists(path)) return true;
  const std::string parent = FolderOfPath(path);
  if (!parent.empty() && parent != path && parent.size() > 2) ForceFolders(parent);
  CreateDirectoryA(path.c_str(), nullptr);
  return FolderExists(path);
}

std::string GetSetupTempFolder() {
  if (setupFolderMade) return setupFolder;
  setupFolderMade = true;
  const std::string base = SystemTempPath() + "SETUP_" + std::to_string(ExeTimeOfDay());
  setupFolder = base;
  for (int attempt = 2;
       attempt < 1000 && !HoldsRunningExe(setupFolder) && HeldByAnotherSetup(setupFolder);
       ++attempt) {
    DebugTrace(" ==== GetSetupTempFolder: in use by another setup: " + setupFolder);
    setupFolder = base + "_" + std::to_string(attempt);
  }
  if (FolderExists(setupFolder) && !HoldsRunningExe(setupFolder)) {
    DeleteFolderTree(setupFolder, true);
  }
  ForceFolders(setupFolder);
  TakeLock(setupFolder);
  return setupFolder;
}

void ReleaseSetupTempLock() { ReleaseLock(); }

void RemoveSetupTempFolder() {
  const std::string folder = GetSetupTempFolder();
  ReleaseLock();
  DeleteFolderTree(folder, true);
}

bool FindAltTempRoot() {
  if (!altRoot.empty()) return true;
  double freeSpace[3] = {-1, -1, -1};
  const char letters[] = "CDE";
  for (int i = 0; i < 3; ++i) {
    if (IsFixedDrive(letters[i])) freeSpace[i] = ProbeDrive(letters[i]);
  }
  const char tempLetter = DriveLetterOf(SystemTempPath());
  char chosen = tempLetter;
  double best = 0;
  for (int i = 0; i < 3; ++i) {
    if (freeSpace[i] > best) {
      best = freeSpace[i];
      chosen = letters[i];
    }
  }
  if (chosen != tempLetter) {
    altRoot = std::string(1, chosen) + ":\\TEMP";
    if (FolderExists(altRoot)) altRoot += "\\TEMP";
  }
  return !altRoot.empty();
}

std::string GetAltTempFolder() {
  if (altFolder.empty() && !altRoot.empty()) {
    altFolder = altRoot + "_" + RandomNumberText(10000, 100000);
    if (FolderExists(altFolder)) DeleteFolderTree(altFolder, true);
    ForceFolders(altFolder);
  }
  return altFolder;
}

void RemoveAltTempFolder() {
  if (!altRoot.empty() && !altFolder.empty()) DeleteFolderTree(altFolder, true);
}

}  // namespace kv
