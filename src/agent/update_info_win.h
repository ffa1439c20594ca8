// The agent's INFO and ORIGINAL files on disk: where they lie, every key read fresh
// through the INI functions (flags through their overrides), the writers of the
// schedule and version keys with their readable "__" copies, the agent's texts.
// State: the agent folder and INFO entry when set explicitly (else the running
// executable's). Used by the update cycle, eligibility, downloads, update and inform.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "agent/update_info.h"

namespace kv {

// ---- Locations (computed on every access) ------------------------------------
// Fixes the agent folder, the descriptor's INFO entry and the agent program name that
// the paths and own names are made of. Until it is called, the running executable's
// folder and its own descriptor (OwnFileInfo, valid while the stub runs) are used.
void UseAgentFiles(const std::string& agentFolder, const std::string& infoEntry,
                   const std::string& agentName);
std::string AgentFolder();  // with a trailing backslash
std::string InfoFilePath();
std::string OriginalFilePath();
// The agent's own subfolder for UPDATE and INFORM files (DownloadFolderFor), with a
// trailing backslash; made by the download that needs it.
std::string DownloadFolder();

// ---- Reads (the file is opened anew by every read) -----------------------------
std::string ReadInfoText(InfoKey key);
std::int64_t ReadInfoInt(InfoKey key);  // by the key's type: Int32 or whole
bool ReadInfoFlag(InfoKey key);         // exactly "1", unless its override is set
bool InfoIsAutoInform();                // General/AutoInform exactly 1
std::string ReadOriginalText(OriginalKey key);
std::int64_t ReadOriginalInt(OriginalKey key);

// ---- Writes (section OriginalSetup; failures are not reported) -----------------
void WriteProbeSecondsInterval(std::int64_t value);
void WriteReAskSecondsInterval(std::int64_t value);
void WriteProbeSecondsLast(std::int64_t seconds);  // with __ProbeSecondsLast
void WriteReAskSecondsLast(std::int64_t seconds);  // with __ReAskSecondsLast
void WriteVersionOriginal(std::int64_t value);
void WriteOriginalStamp(std::int64_t value);

// The current local time in agent seconds.
std::int64_t AgentSecondsNow();

// ---- Agent texts ---------------------------------------------------------------
// Section AutoUpdate of the ORIGINAL file; defaultValue when the key is missing.
std::string GetAutoUpdateText(const std::string& key, const std::string& defaultValue);
// The same with the built-in default of the key (empty for most keys).
std::string GetAutoUpdateText(const std::string& key);

// ---- Installation folders --------------------------------------------------------
// Directories/TargetDir, SharedDir and AuxiliaryDir of the ORIGINAL file become the
// application, common and auxiliary folders of the folder variables.
void SetInstallFoldersFromOriginal();

// ---- Names taken from the INFO file --------------------------------------------
// The agent's own files: the agent, its X_ copy, the running file, the INFO and
// ORIGINAL files and the log (file names only).
std::vector<std::string> AgentOwnFileNames();
// The file-name part of NameOfUpdateFile / NameOfInformFile, or "" when that name is
// refused (IsRefusedAgentFileName); refused names are logged.
std::string SafeAgentFileName(const std::string& nameFromInfo);

}  // namespace kv
