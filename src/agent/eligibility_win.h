// The eligibility ladder over the agent's real inputs: the INFO and ORIGINAL files,
// the clock, the interactive check, test mode and the size of the offered file (a
// folder's file, else the server's answer). No state. Used by the update cycle's shot.
#pragma once

#include <cstdint>
#include <string>

#include "agent/eligibility.h"

namespace kv {

// Runs the ladder; code and reason receive the result, which is logged. True for code 6.
bool GetOkToPerformAU(bool infoDownloaded, int& code, std::string& reason);

// The current time is strictly past ReAskSecondsLast + ReAskSecondsInterval (> 0).
bool ReAskDue();
// VersionOriginal is an item of ValidVersions, or the list is empty.
bool IsValidForVersion();
// The offered file (the INFORM file for an inform offer) lies within 100 bytes of the
// size the INFO file announces: measured in baseLocation as a folder, else (test mode
// off, connected) asked of the server at baseLocation + "/" + name.
bool CheckUpdateFileSize(const std::string& baseLocation, const std::string& updateFileName,
                         const std::string& informFileName);

}  // namespace kv
