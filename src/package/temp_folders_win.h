// The temporary folders of a setup run: "SETUP_" plus the executable's time of day
// in the system's temp folder, and an alternative folder on a roomier fixed drive.
// State: both paths, the alternative root and the lock that marks the setup folder
// as in use. Used by the setup run, disk spanning, the update and the main window.
#pragma once

#include <string>

namespace kv {

// Creates folder with all missing parents; true when it exists afterwards.
bool ForceFolders(const std::string& folder);

// The setup folder, made empty on the first call of the process and kept for later
// calls. A folder of that name that another running setup holds (its lock file is
// open) is left alone: a suffix "_2", "_3", ... gives a free name instead.
std::string GetSetupTempFolder();
// Closes this process's lock on the setup folder (before a copy of this setup takes it over).
void ReleaseSetupTempLock();
// Closes this process's lock and removes the setup folder with its tree (the path
// stays the same for later calls; nothing is recreated).
void RemoveSetupTempFolder();

// Only when the temporary drive lacks room: probes C, D and E for a fixed drive with
// more free space; true once a root is known (kept for the process).
bool FindAltTempRoot();
// The alternative folder (root, "_", a random number), made on first use; "" without a root.
std::string GetAltTempFolder();
void RemoveAltTempFolder();

}  // namespace kv
