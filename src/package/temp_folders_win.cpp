#include "package/temp_folders_win.h"

#include <windows.h>

#include "system/debug_channel.h"
#include "system/file_rules.h"
#include "system/files_win.h"
#include "system/folders_win.h"
#include "system/private_folders_win.h"
#include "system/text.h"
#include "system/utils_win.h"

namespace kv {
namespace {

const char SetupFolderPrefix[] = "SETUP_";

std::string setupFolder;
std::string altRoot;
std::string altFolder;

// The relaunched copy of a CD setup (/SpanCdLvl=2) runs from the setup folder its
// first process made: it extracts there too. Only a SETUP_ folder right in the temp
// folder counts, so a setup started from elsewhere never takes its own folder.
std::string RelaunchFolder() {
  if (ParamInt("/SpanCdLvl=", 1) != 2) return std::string();
  const std::string exeFolder = ExeDir(false);
  const std::string name = exeFolder.substr(exeFolder.find_last_of('\\') + 1);
  if (UpperCase(FolderOfPath(exeFolder)) != UpperCase(StripTrailingBackslash(SystemTempPath())))
    return std::string();
  if (UpperCase(name.substr(0, sizeof SetupFolderPrefix - 1)) != SetupFolderPrefix)
    return std::string();
  return exeFolder;
}

bool IsFixedDrive(char letter) {
  const std::string root = std::string(1, letter) + ":\\";
  return GetDriveTypeA(root.c_str()) == DRIVE_FIXED;
}

// Free space of the drive when a probe folder there can be written; -1 otherwise.
double ProbeDrive(char letter) {
  std::string probe = std::string(1, letter) + ":\\TEMP";
  if (IsExistingFolder(probe)) probe += "\\TEMP" + RandomNumberText(10000, 100000);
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
  if (IsExistingFolder(path)) return true;
  const std::string parent = FolderOfPath(path);
  if (!parent.empty() && parent != path && parent.size() > 2) ForceFolders(parent);
  CreateDirectoryA(path.c_str(), nullptr);
  return IsExistingFolder(path);
}

std::string GetSetupTempFolder() {
  if (!setupFolder.empty()) return setupFolder;
  setupFolder = RelaunchFolder();
  if (setupFolder.empty()) setupFolder = CreatePrivateFolder(SystemTempPath(), SetupFolderPrefix);
  if (setupFolder.empty()) DebugTrace(" ==== GetSetupTempFolder: no new folder could be made");
  return setupFolder;
}

void RemoveSetupTempFolder() {
  if (setupFolder.empty()) return;
  DeleteFolderTree(setupFolder, true);
  setupFolder.clear();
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
    if (IsExistingFolder(altRoot)) altRoot += "\\TEMP";
  }
  return !altRoot.empty();
}

std::string GetAltTempFolder() {
  if (altFolder.empty() && !altRoot.empty()) {
    // C:\TEMP_xxxxxxxx or C:\TEMP\TEMP_xxxxxxxx, made new like the setup folder.
    const std::string name = altRoot.substr(altRoot.find_last_of('\\') + 1);
    altFolder = CreatePrivateFolder(FolderOfPath(altRoot), name + "_");
  }
  return altFolder;
}

void RemoveAltTempFolder() {
  if (altFolder.empty()) return;
  DeleteFolderTree(altFolder, true);
  altFolder.clear();
}

}  // namespace kv
