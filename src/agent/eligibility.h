// The eligibility ladder: whether the release an INFO file describes is offered now.
// Six tests in a fixed order; the first that fails gives the result code and reason.
// No state. Used by the update cycle's shot (eligibility_win.h gathers the inputs).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kv {

// Field n is the reason of result code n.
extern const char EligibilityReasons[];
constexpr int EligibleCode = 6;

// Everything the ladder reads, gathered fresh by the caller.
struct EligibilityInputs {
  bool infoDownloaded = false;
  std::int64_t versionOriginal = 0;       // OriginalSetup/VersionOriginal (32-bit value)
  std::int64_t originalStamp = 0;         // OriginalSetup/Stamp
  std::int64_t newStamp = 0;              // NewSetup/Stamp
  std::int64_t versionNew = 0;            // NewSetup/VersionNew
  std::string validVersions;              // NewSetup/ValidVersions
  std::int64_t reAskSecondsLast = 0;      // OriginalSetup/ReAskSecondsLast (64-bit)
  std::int64_t reAskSecondsInterval = 0;  // OriginalSetup/ReAskSecondsInterval (64-bit)
  std::int64_t nowSeconds = 0;            // agent seconds
  bool interactiveCheck = false;          // CheckMode is 1
  // Asked only when the ladder gets that far (it may query the server).
  std::function<bool()> sizeMatches;
};

// The result code 0..6 (6: offer it).
int EligibilityCode(const EligibilityInputs& inputs);
// The reason text of a code; "" outside 0..6.
std::string EligibilityReason(int code);

// now > last + interval (wrapping 64-bit sum), and interval > 0.
bool ReAskDueAt(std::int64_t nowSeconds, std::int64_t reAskSecondsLast,
                std::int64_t reAskSecondsInterval);
// Empty list: any version. Else "," + version + "," occurs in "," + list + ",".
bool IsValidForVersionIn(const std::string& validVersions, std::int64_t versionOriginal);
// |actual - expected| < 100, computed without overflow over the whole 64-bit range.
bool SizeWithinTolerance(std::int64_t actual, std::int64_t expected);

// Which file the size test measures: the INFORM file for an inform offer, else the
// UPDATE file; names cut to their file-name part.
struct SizeTarget {
  std::string name;
  std::int64_t expected = 0;
};
SizeTarget SizeTargetOf(bool autoInform, const std::string& updateFileName,
                        std::int64_t sizeOfUpdateFile, const std::string& informFileName,
                        std::int64_t sizeOfInformFile);

}  // namespace kv
