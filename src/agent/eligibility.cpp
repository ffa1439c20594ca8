/*
 * Computes the eligibility ladder as a code that climbs one step for each passed test, so the
 * final code names the first test that failed. The reason list is indexed by that code. Versions
 * and stamps are compared by their low 32 bits, and the helper tests read only what they are
 * passed.
 */
#include "agent/eligibility.h"

#include "agent/update_info.h"
#include "system/file_rules.h"
#include "system/text.h"

namespace kv {

// The leading '|' makes field 0 the first reason: code 3 gives "Too early for retesting", code 6
// gives "OK".
const char EligibilityReasons[] =
    "|Error downloading .INFO file|Error reading .ORIGINAL file|Too early for retesting"
    "|New version is not higher then old version|\"Valid for version\" mismatch"
    "|Download file size error|OK|";

namespace {

// Keeps the low 32 bits as a signed value: 0x100000005 gives 5, and 0xFFFFFFFF gives -1.
std::int32_t Low32(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

}  // namespace

int EligibilityCode(const EligibilityInputs& in) {
  int code = 0;
  if (in.infoDownloaded) code = 1;
  // A version of 0, or one whose low 32 bits are negative, stops at code 1 ("Error reading
  // .ORIGINAL file").
  if (code == 1 && Low32(in.versionOriginal) > 0) code = 2;
  // Passes when the stamps differ, a re-ask is due, or an interactive check runs; the same stamp
  // with none of the others stops at "Too early for retesting".
  if (code == 2 && (Low32(in.newStamp) != Low32(in.originalStamp) ||
                    ReAskDueAt(in.nowSeconds, in.reAskSecondsLast, in.reAskSecondsInterval) ||
                    in.interactiveCheck))
    code = 3;
  if (code == 3 && Low32(in.versionNew) > Low32(in.versionOriginal)) code = 4;
  if (code == 4 && IsValidForVersionIn(in.validVersions, Low32(in.versionOriginal))) code = 5;
  // The size callback runs only here, after every other test has passed; an empty function counts
  // as a failed size test.
  if (code == 5 && in.sizeMatches && in.sizeMatches()) code = 6;
  return code;
}

std::string EligibilityReason(int code) {
  if (code < 0 || code > EligibleCode) return "";
  return ListItem(EligibilityReasons, code, "");
}

bool ReAskDueAt(std::int64_t nowSeconds, std::int64_t reAskSecondsLast,
                std::int64_t reAskSecondsInterval) {
  // The sum is wrapped in unsigned arithmetic: with last 100 and interval 50, due is 150, so now
  // 151 is due and 150 is not.
  const std::int64_t due = static_cast<std::int64_t>(static_cast<std::uint64_t>(reAskSecondsLast) +
                                                     static_cast<std::uint64_t>(reAskSecondsInterval));
  return nowSeconds > due && reAskSecondsInterval > 0;
}

bool IsValidForVersionIn(const std::string& validVersions, std::int64_t versionOriginal) {
  if (validVersions.empty()) return true;
  // The commas keep items whole: version 12 matches "10,12" but not "112,120".
  const std::string needle = "," + std::to_string(versionOriginal) + ",";
  return ("," + validVersions + ",").find(needle) != std::string::npos;
}

bool SizeWithinTolerance(std::int64_t actual, std::int64_t expected) {
  const std::uint64_t a = static_cast<std::uint64_t>(actual);
  const std::uint64_t e = static_cast<std::uint64_t>(expected);
  // Subtracting the smaller from the larger in unsigned arithmetic gives the distance without
  // overflow; 1050 against 1000 gives 50, which passes, while 1100 gives 100, which fails.
  const std::uint64_t difference = actual >= expected ? a - e : e - a;
  return difference < 100;
}

SizeTarget SizeTargetOf(bool autoInform, const std::string& updateFileName,
                        std::int64_t sizeOfUpdateFile, const std::string& informFileName,
                        std::int64_t sizeOfInformFile) {
  SizeTarget target;
  target.name = FileNamePart(autoInform ? informFileName : updateFileName);
  target.expected = autoInform ? sizeOfInformFile : sizeOfUpdateFile;
  return target;
}

}  // namespace kv
