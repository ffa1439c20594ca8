// The temporary folders of a setup run: a new "SETUP_" folder with a random name in
// the system's temp folder, and an alternative folder on a roomier fixed drive.
// State: both paths and the alternative root. Used by the setup run, disk
// spanning, the web stub, the update and the main window.
#pragma once

#include <string>

namespace kv {

// Creates folder with all missing parents; true when it exists afterwards.
bool ForceFolders(const std::string& folder);

// The setup folder: made new (private, never an existing one) on the first call and
// kept for later calls until it is removed; "" when no folder could be made. The
// relaunched copy of a CD setup, running from such a folder, takes that one.
std::string GetSetupTempFolder();
// Removes the setup folder with its tree; the next GetSetupTempFolder makes a new one.
void RemoveSetupTempFolder();

// Only when the temporary drive lacks room: probes C, D and E for a fixed drive with
// more free space; true once a root is known (kept for the process).
bool FindAltTempRoot();
// The alternative folder (root, "_", random characters), made new on first use; ""
// without a root or when it cannot be made.
std::string GetAltTempFolder();
void RemoveAltTempFolder();

}  // namespace kv
