// Rules of the agent's two settings files, INFO (the release on offer, downloaded at
// every probe) and ORIGINAL (the installed release, schedule, texts): key tables with
// types and defaults, flag and number rules, agent seconds, file names, overrides.
// State: UpdateOverrides (the agent's other values: agent_state.h). Used by the update cycle, eligibility,
// downloads, update and inform (update_info_win.h reads and writes the files).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "system/text.h"

namespace kv {

// ---- Keys of both files ---------------------------------------------------------
enum class IniValueType {
  Text,     // the stored text, or the default
  Int32,    // decimal 64-bit parse, used through its low 32 bits (signed)
  Int64,    // decimal 64-bit parse, all bits (the schedule keys)
  Flag,     // true only for exactly "1"; default "0"
};

constexpr int NoOverride = -1;

struct AgentKey {
  const char* section;
  const char* name;
  IniValueType type;
  const char* defaultValue;  // as stored text ("" for none)
  int overrideIndex;         // index into UpdateOverrides, or NoOverride
};

// Keys of the INFO file, named as in the file.
enum class InfoKey {
  DownloadURL_UPDATE, NameOfUpdateFile, SizeOfUpdateFile, VersionNew, Stamp, ValidVersions,
  RequestConfirmationBeforeDownload, RequestConfirmationBeforeDownloadForce,
  RequestConfirmationBeforeInstall, RequestConfirmationBeforeInstallForce,
  BackgroundUpdate, ShutDownMethod, RestartProcess, InformFinish, RunningProcess,
  ProgramName, RemoveStartUpShortcut, RemoveCheckForNewUpdateShortcut,
  Sha256OfUpdateFile,  // optional: SHA-256 (hex) the downloaded UPDATE file must have
  AutoInform,          // section General
  DownloadURL_INFORM, NameOfInformFile, SizeOfInformFile, AutoInformW, AutoInformH,
  Sha256OfInformFile,  // optional: SHA-256 (hex) the downloaded INFORM file must have
  Count
};

// Keys of the ORIGINAL file, named as in the file.
enum class OriginalKey {
  ProbeSecondsInterval, ProbeSecondsLast, ReAskSecondsInterval, ReAskSecondsLast,
  VersionOriginal, Stamp, ProgramName,
  TargetDir, SharedDir, AuxiliaryDir,          // section Directories
  StartUpLink, CheckforNewUpdateLink,          // section UnInstall
  BtnText, Error, Confirm, Attention, CharSet, FontName, FontSize,  // section MsgBox
  Count
};

const AgentKey& InfoKeyDef(InfoKey key);
const AgentKey& OriginalKeyDef(OriginalKey key);

// The readable copy's key of a "Last" stamp: "__" in front of the key's name.
std::string ReadableCopyKey(const AgentKey& key);

// ---- Value rules ----------------------------------------------------------------
// A stored text read as a number of the key's type: a text that is not a number gives the
// key's default; Int32 keys keep the low 32 bits (sign included).
std::int64_t IntegerValue(const AgentKey& key, const std::string& storedText);
// True only for exactly "1" ("01", "true", "yes" are false).
bool FlagText(const std::string& storedText);
// A flag through its override: a set byte decides (1 true, anything else false);
// while it is 255 the stored text does.
bool FlagValue(const AgentKey& key, const std::string& storedText);
// General/AutoInform: the offer is a notice only for exactly 1.
bool IsAutoInformValue(std::int64_t value);

// ---- UpdateOverrides ------------------------------------------------------------
// Eight bytes, 255 ("not set") at process start:
//   0 ConfirmBeforeProbe, 1 RequestConfirmationBeforeDownload, 2 RequestConfirmationBeforeInstall,
//   3 BackgroundUpdate, 4 InformFinish, 5 RestartProcess, 6 RequestConfirmationBeforeDownloadForce,
//   7 RequestConfirmationBeforeInstallForce.
// The "/TRANSIENTx=" list kept by start-up (agent_requests.h) is applied with
// DecodeOverrides before the first access of any kind, so it never overwrites a value
// set by the controller afterwards.
constexpr int OverrideCount = 8;
constexpr std::uint8_t OverrideNotSet = 255;
constexpr int OverrideConfirmBeforeProbe = 0;

void SetUpdateOverride(int index, std::uint8_t value);  // index outside 0..7: ignored
std::uint8_t UpdateOverride(int index);                 // 255 outside 0..7
bool ConfirmBeforeProbe();                              // override 0 equals 1
// "|" then each byte in decimal followed by "|".
std::string EncodeOverrides();
// The first character is the delimiter; field i that parses as a decimal number sets
// byte i to its low 8 bits; a missing or non-numeric field leaves the byte alone.
void DecodeOverrides(const std::string& text);
// Back to the start of the process: all 255, the "/TRANSIENTx=" list pending again.
void ResetUpdateOverrides();

// ---- Agent seconds ----------------------------------------------------------------
// Seconds since 1899-12-30 00:00, local time. The calendar date and time of a value
// (clamped to the years 1..9999 so that any stored number has a readable form).
DateTime DateTimeOfAgentSeconds(std::int64_t seconds);
// "05-MAR-2024  13:45:10": day, upper-case English month, year, two spaces, time with
// the locale's time separator. Written beside ProbeSecondsLast and ReAskSecondsLast.
std::string AgentSecondsText(std::int64_t seconds, const std::string& timeSeparator);

// ---- Agent texts (section AutoUpdate of the ORIGINAL file) ----------------------
// The built-in default of s3, s4, s5, s31..s35; "" for every other key.
std::string AutoUpdateTextDefault(const std::string& key);

// ---- File names -----------------------------------------------------------------
// agentFolder + file-name part of the descriptor's INFO entry.
std::string InfoFilePathFor(const std::string& agentFolder, const std::string& infoEntry);
// agentFolder + that name cut before its first "." + ".original".
std::string OriginalFilePathFor(const std::string& agentFolder, const std::string& infoEntry);
// The agent's own folder for the UPDATE and INFORM files and their partial files:
// agentFolder + the INFO name cut before its first "." + ".downloads" + "\". A product
// file that shares a downloaded file's name, beside the agent, is then never touched.
std::string DownloadFolderFor(const std::string& agentFolder, const std::string& infoEntry);
// A name taken from the INFO file (NameOfUpdateFile, NameOfInformFile), already cut to its
// file-name part, is refused when it is empty, holds "/", "\", ":", "*", "?" or "..", ends
// with a dot or a blank (which the system drops: "App.original." is the ORIGINAL file),
// names a device, or names one of the agent's own files (compared ignoring case).
bool IsRefusedAgentFileName(const std::string& name, const std::vector<std::string>& ownFiles);
// The file-name part of a name from the INFO file, or "" when it is refused (a "/" in
// it is refused before the name is cut, as every other separator is).
std::string AgentFileNameFromInfo(const std::string& nameFromInfo,
                                  const std::vector<std::string>& ownFiles);
// Shown in the error box when a name is refused.
std::string RefusedFileNameText(const std::string& name);

}  // namespace kv
