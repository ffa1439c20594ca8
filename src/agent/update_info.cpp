/*
 * Holds the key tables of the INFO and ORIGINAL files (section, name, value type, default text,
 * override slot) and the rules that turn stored INI text into numbers and flags. The eight
 * override bytes are process-wide state. Every accessor first runs ApplyPendingTransient, so the
 * start-up "/TRANSIENTx=" list is decoded exactly once before any read or write, and
 * ResetUpdateOverrides arms it again. The file also turns agent seconds, counted from 1899-12-30,
 * into calendar dates. It builds the INFO, ORIGINAL and download paths from the INFO entry and
 * vets file names that the INFO file supplies.
 */
#include "agent/update_info.h"

#include "agent/agent_requests.h"
#include "system/file_rules.h"
#include "system/switches.h"

namespace kv {

namespace {

using T = IniValueType;

// Order follows InfoKey.
const AgentKey infoKeys[] = {
    {"NewSetup", "DownloadURL_UPDATE", T::Text, "", NoOverride},
    {"NewSetup", "NameOfUpdateFile", T::Text, "", NoOverride},
    {"NewSetup", "SizeOfUpdateFile", T::Int32, "0", NoOverride},
    {"NewSetup", "VersionNew", T::Int32, "0", NoOverride},
    {"NewSetup", "Stamp", T::Int32, "0", NoOverride},
    {"NewSetup", "ValidVersions", T::Text, "", NoOverride},
    {"NewSetup", "RequestConfirmationBeforeDownload", T::Flag, "0", 1},
    {"NewSetup", "RequestConfirmationBeforeDownloadForce", T::Flag, "0", 6},
    {"NewSetup", "RequestConfirmationBeforeInstall", T::Flag, "0", 2},
    {"NewSetup", "RequestConfirmationBeforeInstallForce", T::Flag, "0", 7},
    {"NewSetup", "BackgroundUpdate", T::Flag, "0", 3},
    {"NewSetup", "ShutDownMethod", T::Text, "", NoOverride},
    {"NewSetup", "RestartProcess", T::Flag, "0", 5},
    {"NewSetup", "InformFinish", T::Flag, "0", 4},
    {"NewSetup", "RunningProcess", T::Text, "", NoOverride},
    {"NewSetup", "ProgramName", T::Text, "", NoOverride},
    {"NewSetup", "RemoveStartUpShortcut", T::Flag, "0", NoOverride},
    {"NewSetup", "RemoveCheckForNewUpdateShortcut", T::Flag, "0", NoOverride},
    {"NewSetup", "Sha256OfUpdateFile", T::Text, "", NoOverride},
    {"General", "AutoInform", T::Int32, "0", NoOverride},
    {"AutoInform", "DownloadURL_INFORM", T::Text, "", NoOverride},
    {"AutoInform", "NameOfInformFile", T::Text, "", NoOverride},
    {"AutoInform", "SizeOfInformFile", T::Int32, "0", NoOverride},
    {"AutoInform", "AutoInformW", T::Int32, "360", NoOverride},
    {"AutoInform", "AutoInformH", T::Int32, "360", NoOverride},
    {"AutoInform", "Sha256OfInformFile", T::Text, "", NoOverride},
};
// InfoKeyDef indexes this array by the enum's value, so the count must match or lookups would run
// past the end; the assert proves only the count, not that each row sits at its enum's position.
static_assert(sizeof(infoKeys) / sizeof(infoKeys[0]) == static_cast<int>(InfoKey::Count),
              "one entry per INFO key");

// Order follows OriginalKey.
const AgentKey originalKeys[] = {
    {"OriginalSetup", "ProbeSecondsInterval", T::Int64, "0", NoOverride},
    {"OriginalSetup", "ProbeSecondsLast", T::Int64, "0", NoOverride},
    {"OriginalSetup", "ReAskSecondsInterval", T::Int64, "0", NoOverride},
    {"OriginalSetup", "ReAskSecondsLast", T::Int64, "0", NoOverride},
    {"OriginalSetup", "VersionOriginal", T::Int32, "0", NoOverride},
    {"OriginalSetup", "Stamp", T::Int32, "0", NoOverride},
    {"OriginalSetup", "ProgramName", T::Text, "", NoOverride},
    {"Directories", "TargetDir", T::Text, "", NoOverride},
    {"Directories", "SharedDir", T::Text, "", NoOverride},
    {"Directories", "AuxiliaryDir", T::Text, "", NoOverride},
    {"UnInstall", "StartUpLink", T::Text, "", NoOverride},
    {"UnInstall", "CheckforNewUpdateLink", T::Text, "", NoOverride},
    {"MsgBox", "BtnText", T::Text, StandardButtons, NoOverride},
    {"MsgBox", "Error", T::Text, "Error", NoOverride},
    {"MsgBox", "Confirm", T::Text, "Confirm", NoOverride},
    {"MsgBox", "Attention", T::Text, "Attention", NoOverride},
    {"MsgBox", "CharSet", T::Int32, "0", NoOverride},
    {"MsgBox", "FontName", T::Text, "Tahoma", NoOverride},
    {"MsgBox", "FontSize", T::Int32, "8", NoOverride},
};
// The same count check for ORIGINAL keys; a row moved out of place would still compile and give
// another key's definition.
static_assert(sizeof(originalKeys) / sizeof(originalKeys[0]) ==
                  static_cast<int>(OriginalKey::Count),
              "one entry per ORIGINAL key");

// Pairs a key of the ORIGINAL file's AutoUpdate section with the text used when the file lacks it.
struct TextDefault {
  const char* key;
  const char* text;
};
// Searched linearly by AutoUpdateTextDefault; any key not listed gets "".
const TextDefault autoUpdateTextDefaults[] = {
    {"s3", "File Download Aborted!"},   {"s4", "File not Found!"},
    {"s5", "Unable to Download File!"}, {"s31", "Downloading INFO File..."},
    {"s32", "Downloading UPDATE File..."}, {"s33", "Downloading INFORM File..."},
    {"s34", "New Version"},             {"s35", "Download"},
};

// Slot 0 is ConfirmBeforeProbe and slots 1..7 are the overrideIndex values in infoKeys; 255 is
// OverrideNotSet, so nothing is set at start. With fewer initialisers the rest would be 0, which
// counts as set.
std::uint8_t overrides[OverrideCount] = {255, 255, 255, 255, 255, 255, 255, 255};
// Stays true until the first override access; ResetUpdateOverrides sets it again.
bool transientPending = true;

// The "/TRANSIENTx=" list, once, before the overrides are first used.
void ApplyPendingTransient() {
  if (!transientPending) return;
  // Cleared before checking, so the list is looked at only once even when no list was given.
  transientPending = false;
  if (TransientOverridesGiven()) DecodeOverrides(TransientOverridesText());
}

// Accepts leading blanks, one optional sign, then one or more digits and nothing else: " -12" and
// "+7" pass; "", "+", "12 " and "1.0" fail.
bool IsDecimalText(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

std::int64_t LowInt32(std::int64_t value) {
  // Casting through the unsigned types keeps the low 32 bits with defined wrapping, then reads
  // them as signed: 4294967295 gives -1, 2147483648 gives -2147483648, 4294967296 gives 0.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// Days since 0000-03-01 style arithmetic, turned back into a calendar date.
void CivilFromDays(std::int64_t daysSince1970, int& year, int& month, int& day) {
  // Shifts the count so day 0 is 0000-03-01, which puts each leap day at the end of its year.
  // Trace for 0: z 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, monthIndex 10,
  // giving day 1, month 1, year 1970.
  const std::int64_t z = daysSince1970 + 719468;
  // An era is 400 years of 146097 days; subtracting 146096 for negative z makes the division round
  // down instead of toward zero.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months are counted from March (0) to February (11); five months span 153 days.
  const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  // January and February close the March-based year, so they belong to the next calendar year.
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// 1899-12-30 is day -25569 of the 1970 count.
constexpr std::int64_t EpochDaysFrom1970 = -25569;
constexpr std::int64_t SecondsPerDay = 86400;
// 0001-01-01 00:00:00 and 9999-12-31 23:59:59 in agent seconds.
constexpr std::int64_t FirstAgentSecond = -693593LL * SecondsPerDay;
constexpr std::int64_t LastAgentSecond = 2958466LL * SecondsPerDay - 1;

}  // namespace

const AgentKey& InfoKeyDef(InfoKey key) {
  const int i = static_cast<int>(key);
  // An out-of-range key, Count included, falls back to row 0 rather than reading outside the
  // table; OriginalKeyDef below does the same.
  return infoKeys[i >= 0 && i < static_cast<int>(InfoKey::Count) ? i : 0];
}

const AgentKey& OriginalKeyDef(OriginalKey key) {
  const int i = static_cast<int>(key);
  return originalKeys[i >= 0 && i < static_cast<int>(OriginalKey::Count) ? i : 0];
}

// ProbeSecondsLast gives "__ProbeSecondsLast", the key WriteLastStamp stores the readable date
// under.
std::string ReadableCopyKey(const AgentKey& key) { return std::string("__") + key.name; }

std::int64_t IntegerValue(const AgentKey& key, const std::string& storedText) {
  std::int64_t value = 0;
  if (!IsDecimalText(storedText) || !TextToInt64(storedText, value)) {
    // Reset, so a default that does not parse either, such as "", yields 0 whatever the failed
    // parse left behind.
    value = 0;
    TextToInt64(key.defaultValue, value);
  }
  // An Int32 key stored as "4294967297" reads as 1; Int64 keys keep every bit.
  return key.type == IniValueType::Int32 ? LowInt32(value) : value;
}

bool FlagText(const std::string& storedText) { return storedText == "1"; }

bool FlagValue(const AgentKey& key, const std::string& storedText) {
  // A set override wins over the file: a byte of 2 gives false even where the file says "1".
  if (key.overrideIndex != NoOverride) {
    const std::uint8_t set = UpdateOverride(key.overrideIndex);
    if (set != OverrideNotSet) return set == 1;
  }
  return FlagText(storedText);
}

bool IsAutoInformValue(std::int64_t value) { return value == 1; }

// ---- UpdateOverrides ------------------------------------------------------------

void SetUpdateOverride(int index, std::uint8_t value) {
  // Applying the start-up list first means a later SetUpdateOverride is never overwritten by it.
  ApplyPendingTransient();
  if (index >= 0 && index < OverrideCount) overrides[index] = value;
}

std::uint8_t UpdateOverride(int index) {
  ApplyPendingTransient();
  return index >= 0 && index < OverrideCount ? overrides[index] : OverrideNotSet;
}

bool ConfirmBeforeProbe() { return UpdateOverride(OverrideConfirmBeforeProbe) == 1; }

std::string EncodeOverrides() {
  ApplyPendingTransient();
  std::string text = "|";
  // Untouched state gives "|255|255|255|255|255|255|255|255|", which DecodeOverrides reads back
  // with "|" as delimiter.
  for (int i = 0; i < OverrideCount; ++i) text += std::to_string(overrides[i]) + "|";
  return text;
}

void DecodeOverrides(const std::string& text) {
  // Decoding the transient list itself must not recurse into it.
  transientPending = false;
  // Empty text changes no byte, yet the start-up list still counts as applied.
  if (text.empty()) return;
  const char delimiter = text[0];
  std::size_t start = 1;
  // Trace of "|1||0|": byte 0 becomes 1, the empty field leaves byte 1 alone, byte 2 becomes 0,
  // and bytes 3..7 stay since no further field is closed. The start <= size test keeps substr
  // within the text.
  for (int i = 0; i < OverrideCount && start <= text.size(); ++i) {
    const std::size_t end = text.find(delimiter, start);
    if (end == std::string::npos) break;  // field i is not closed: it is missing
    const std::string field = text.substr(start, end - start);
    std::int64_t value = 0;
    if (IsDecimalText(field) && TextToInt64(field, value))
      overrides[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) & 0xFF);
    start = end + 1;
  }
}

void ResetUpdateOverrides() {
  for (auto& byte : overrides) byte = OverrideNotSet;
  // The next access reads the start-up list again, as at process start.
  transientPending = true;
}

// ---- Process-wide agent values --------------------------------------------------


// ---- Agent seconds ----------------------------------------------------------------

DateTime DateTimeOfAgentSeconds(std::int64_t seconds) {
  const std::int64_t clamped = Clamp64(seconds, FirstAgentSecond, LastAgentSecond);
  std::int64_t days = clamped / SecondsPerDay;
  std::int64_t rest = clamped % SecondsPerDay;
  // Division truncates toward zero, so a negative remainder is moved into the previous day: -1
  // gives days -1 and rest 86399, one second before 1899-12-30 00:00.
  if (rest < 0) {
    rest += SecondsPerDay;
    --days;
  }
  DateTime dt;
  // Turns the 1899-12-30 count into the 1970 count: day 0 becomes -25569, giving 1899-12-30.
  CivilFromDays(days + EpochDaysFrom1970, dt.year, dt.month, dt.day);
  dt.hour = static_cast<int>(rest / 3600);
  dt.minute = static_cast<int>(rest / 60 % 60);
  dt.second = static_cast<int>(rest % 60);
  dt.millisecond = 0;
  return dt;
}

std::string AgentSecondsText(std::int64_t seconds, const std::string& timeSeparator) {
  return DateTimeText(DateTimeOfAgentSeconds(seconds), timeSeparator);
}

// ---- Agent texts ----------------------------------------------------------------

std::string AutoUpdateTextDefault(const std::string& key) {
  for (const auto& entry : autoUpdateTextDefaults)
    if (key == entry.key) return entry.text;
  return "";
}

// ---- File names -----------------------------------------------------------------

std::string InfoFilePathFor(const std::string& agentFolder, const std::string& infoEntry) {
  return TrailingBackslash(agentFolder, true) + FileNamePart(infoEntry);
}

std::string OriginalFilePathFor(const std::string& agentFolder, const std::string& infoEntry) {
  const std::string name = FileNamePart(infoEntry);
  // Cut at the first dot: "App.info" and "App.v2.info" both give "App.original"; a name without a
  // dot is kept whole, "App" giving "App.original".
  return TrailingBackslash(agentFolder, true) + name.substr(0, name.find('.')) + ".original";
}

std::string DownloadFolderFor(const std::string& agentFolder, const std::string& infoEntry) {
  const std::string name = FileNamePart(infoEntry);
  // The same cut: "App.info" gives the folder "App.downloads\".
  return TrailingBackslash(agentFolder, true) + name.substr(0, name.find('.')) + ".downloads\\";
}

bool IsRefusedAgentFileName(const std::string& name, const std::vector<std::string>& ownFiles) {
  // Comes first so that name.back() below is never reached on an empty name; a name of blanks only
  // is refused here too.
  if (Trim(name).empty()) return true;
  if (name.find_first_of("/\\:*?") != std::string::npos) return true;
  if (name.find("..") != std::string::npos) return true;
  if (name.back() == '.' || name.back() == ' ' || IsDeviceName(name)) return true;
  const std::string upper = UpperCase(Trim(name));
  for (const auto& own : ownFiles)
    if (!own.empty() && upper == UpperCase(Trim(own))) return true;
  return false;
}

std::string AgentFileNameFromInfo(const std::string& nameFromInfo,
                                  const std::vector<std::string>& ownFiles) {
  if (nameFromInfo.find('/') != std::string::npos) return "";
  const std::string name = FileNamePart(nameFromInfo);
  // "" stands for refusal; callers test for an empty result.
  return IsRefusedAgentFileName(name, ownFiles) ? "" : name;
}

std::string RefusedFileNameText(const std::string& name) {
  // The refused name is appended as given, after two "<P>" breaks for the error box.
  return "The file name given for the download is not allowed:<P><P>" + name;
}

}  // namespace kv
