// The agent's INFO and ORIGINAL files through the INI functions.
#include "agent/update_info_win.h"

#include <windows.h>

#include "package/own_package_win.h"
#include "system/file_rules.h"
#include "system/folders.h"
#include "system/ini_win.h"
#include "system/log.h"
#include "system/path_identity_win.h"
#include "system/utils_win.h"

namespace kv {

namespace {

// False until UseAgentFiles; from then on the three fixed values below replace the running
// executable's descriptor in every path and own name.
bool filesFixed = false;
std::string fixedFolder;
std::string fixedInfoEntry;
std::string fixedAgentName;

// Chosen anew on each call, so UseAgentFiles takes effect for every later path.
std::string InfoEntry() { return filesFixed ? fixedInfoEntry : OwnFileInfo().InfoFileName(); }
std::string AgentName() { return filesFixed ? fixedAgentName : OwnFileInfo().AgentName(); }

std::string ReadKeyText(const std::string& file, const AgentKey& key) {
  // A missing key gives the table's default text, which IntegerValue or FlagValue then read like
  // stored text.
  return ReadIniString(file, key.section, key.name, key.defaultValue);
}

void WriteOriginalInt(OriginalKey key, std::int64_t value) {
  // The path is recomputed on each write, so a UseAgentFiles call in between redirects it.
  WriteIniInt(OriginalFilePath(), OriginalKeyDef(key).section, OriginalKeyDef(key).name, value);
}

// A "Last" stamp and its readable copy beside it.
void WriteLastStamp(OriginalKey key, std::int64_t seconds) {
  const AgentKey& def = OriginalKeyDef(key);
  const std::string file = OriginalFilePath();
  // The number is written first; the "__" copy beside it is only a readable date, and reads use
  // the plain key.
  WriteIniInt(file, def.section, def.name, seconds);
  WriteIniString(file, def.section, ReadableCopyKey(def),
                 AgentSecondsText(seconds, LocaleTimeSeparator()));
}

}  // namespace

// ---- Locations -------------------------------------------------------------------

void UseAgentFiles(const std::string& agentFolder, const std::string& infoEntry,
                   const std::string& agentName) {
  filesFixed = true;
  // Stored with a trailing backslash so AgentFolder() + name joins directly.
  fixedFolder = TrailingBackslash(agentFolder, true);
  fixedInfoEntry = infoEntry;
  fixedAgentName = agentName;
}

std::string AgentFolder() {
  if (filesFixed) return fixedFolder;
  const std::string exe = ExePath();
  const std::size_t cut = exe.rfind('\\');
  // cut + 1 keeps the backslash; an executable path without one gives "", so the paths built from
  // it are bare file names.
  return cut == std::string::npos ? std::string() : exe.substr(0, cut + 1);
}

// Each path is rebuilt on every call from the current folder and INFO entry.
std::string InfoFilePath() { return InfoFilePathFor(AgentFolder(), InfoEntry()); }
std::string OriginalFilePath() { return OriginalFilePathFor(AgentFolder(), InfoEntry()); }
std::string DownloadFolder() { return DownloadFolderFor(AgentFolder(), InfoEntry()); }

// ---- Reads -------------------------------------------------------------------------

std::string ReadInfoText(InfoKey key) { return ReadKeyText(InfoFilePath(), InfoKeyDef(key)); }

std::int64_t ReadInfoInt(InfoKey key) {
  const AgentKey& def = InfoKeyDef(key);
  return IntegerValue(def, ReadKeyText(InfoFilePath(), def));
}

bool ReadInfoFlag(InfoKey key) {
  const AgentKey& def = InfoKeyDef(key);
  // A set override decides without opening the file.
  if (def.overrideIndex != NoOverride && UpdateOverride(def.overrideIndex) != OverrideNotSet)
    return FlagValue(def, "");
  // Reached only while no override is set for the key, so the file is opened only then.
  return FlagValue(def, ReadKeyText(InfoFilePath(), def));
}

bool InfoIsAutoInform() { return IsAutoInformValue(ReadInfoInt(InfoKey::AutoInform)); }

std::string ReadOriginalText(OriginalKey key) {
  return ReadKeyText(OriginalFilePath(), OriginalKeyDef(key));
}

std::int64_t ReadOriginalInt(OriginalKey key) {
  const AgentKey& def = OriginalKeyDef(key);
  return IntegerValue(def, ReadKeyText(OriginalFilePath(), def));
}

// ---- Writes ------------------------------------------------------------------------

void WriteProbeSecondsInterval(std::int64_t value) {
  WriteOriginalInt(OriginalKey::ProbeSecondsInterval, value);
}
void WriteReAskSecondsInterval(std::int64_t value) {
  WriteOriginalInt(OriginalKey::ReAskSecondsInterval, value);
}
void WriteProbeSecondsLast(std::int64_t seconds) {
  WriteLastStamp(OriginalKey::ProbeSecondsLast, seconds);
}
void WriteReAskSecondsLast(std::int64_t seconds) {
  WriteLastStamp(OriginalKey::ReAskSecondsLast, seconds);
}
void WriteVersionOriginal(std::int64_t value) {
  WriteOriginalInt(OriginalKey::VersionOriginal, value);
}
void WriteOriginalStamp(std::int64_t value) { WriteOriginalInt(OriginalKey::Stamp, value); }

std::int64_t AgentSecondsNow() { return NowSeconds(); }

// ---- Agent texts -------------------------------------------------------------------

std::string GetAutoUpdateText(const std::string& key, const std::string& defaultValue) {
  return ReadIniString(OriginalFilePath(), "AutoUpdate", key, defaultValue);
}

std::string GetAutoUpdateText(const std::string& key) {
  // The built-in default comes from the table in update_info.cpp and is "" for keys not listed
  // there.
  return GetAutoUpdateText(key, AutoUpdateTextDefault(key));
}

// ---- Installation folders ------------------------------------------------------------

void SetInstallFoldersFromOriginal() {
  // Each of the three reads opens the ORIGINAL file again.
  SetInstallFolders(ReadOriginalText(OriginalKey::TargetDir),
                    ReadOriginalText(OriginalKey::SharedDir),
                    ReadOriginalText(OriginalKey::AuxiliaryDir));
}

// ---- Names taken from the INFO file --------------------------------------------------

std::vector<std::string> AgentOwnFileNames() {
  // Two log names are listed, one derived from the executable's path and one from the agent's name
  // in the agent folder; entries may coincide or be empty.
  const std::string agent = FileNamePart(AgentName());
  return {agent,
          "X_" + agent,
          FileNamePart(ExePath()),
          FileNamePart(InfoFilePath()),
          FileNamePart(OriginalFilePath()),
          FileNamePart(LogFileNameFor(ExePath())),
          FileNamePart(LogFileNameFor(AgentFolder() + agent))};
}

namespace {

// True when name, beside the agent, is one of the agent's own files as the system
// resolves it: an 8.3 alias (PRODUC~1.ORI) reaches the ORIGINAL file just as its long
// name does.
bool ResolvesToOwnFile(const std::string& name) {
  const std::string candidate = AgentFolder() + name;
  for (const std::string& own : AgentOwnFileNames()) {
    // Empty own names are skipped, so the bare folder path is never compared.
    if (!own.empty() && SameResolvedPath(candidate, AgentFolder() + own)) return true;
  }
  return false;
}

}  // namespace

std::string SafeAgentFileName(const std::string& nameFromInfo) {
  const std::string name = AgentFileNameFromInfo(nameFromInfo, AgentOwnFileNames());
  // The text check runs first and the resolved-path check touches the disk only after it passes;
  // both refusals fall through to the log line with the name exactly as the INFO file gave it.
  if (!name.empty() && !ResolvesToOwnFile(name)) return name;
  WriteLog("ERROR: refused file name from the INFO file: " + nameFromInfo);
  return "";
}

}  // namespace kv
