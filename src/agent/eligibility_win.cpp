// The eligibility ladder fed from the agent's files, clock and server.
#include "agent/eligibility_win.h"

#include <windows.h>

#include "agent/agent_state.h"
#include "transfer/http_rules.h"
#include "transfer/http_win.h"
#include "agent/update_info_win.h"
#include "system/debug_channel.h"
#include "system/file_access.h"
#include "system/log.h"
#include "transfer/http_win.h"

namespace kv {

namespace {

// Size of an existing file through its low 32 bits (as the INFO sizes are read), or -1.
std::int64_t LocalFileSize(const std::string& path) {
  // A file that cannot be opened, or whose size cannot be read, gives -1.
  ReadHandle file = OpenForReading(path);
  if (!file) return -1;
  const std::int64_t size = ReadHandleSize(file);
  CloseReading(file);
  if (size < 0) return -1;
  // A size of 4 GiB + 10 gives 10, and 3 GiB turns negative after narrowing, as the INFO sizes
  // read.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(size)));
}

}  // namespace

// Both ORIGINAL values and the clock are read fresh on every call.
bool ReAskDue() {
  return ReAskDueAt(AgentSecondsNow(), ReadOriginalInt(OriginalKey::ReAskSecondsLast),
                    ReadOriginalInt(OriginalKey::ReAskSecondsInterval));
}

bool IsValidForVersion() {
  return IsValidForVersionIn(ReadInfoText(InfoKey::ValidVersions),
                             ReadOriginalInt(OriginalKey::VersionOriginal));
}

bool CheckUpdateFileSize(const std::string& baseLocation, const std::string& updateFileName,
                         const std::string& informFileName) {
  const SizeTarget target =
      SizeTargetOf(InfoIsAutoInform(), updateFileName, ReadInfoInt(InfoKey::SizeOfUpdateFile),
                   informFileName, ReadInfoInt(InfoKey::SizeOfInformFile));
  // In test mode the test URL replaces the base location, and the server is never asked.
  const std::string base = TestMode() ? TestModeURL() : baseLocation;
  // The base is tried first as a folder, joined with a backslash; only if no file is there is it
  // treated as a URL joined with '/'.
  std::string location = base + "\\" + target.name;
  // Stays at -1 when neither the folder nor the server is tried, so any announced size of 99 or
  // more fails.
  std::int64_t actual = -1;
  if (FileIsThere(location)) {
    actual = LocalFileSize(location);
  } else if (!TestMode() && IsInternetConnected()) {
    location = base + "/" + target.name;
    actual = HTTP_GetFileSize(location);
  }
  const bool ok = SizeWithinTolerance(actual, target.expected);
  // The three values are logged only on a mismatch, with the URL's credentials masked first.
  if (!ok) {
    WriteLog("  InfoSize=" + std::to_string(target.expected));
    WriteLog("  HttpSize=" + std::to_string(actual));
    WriteLog("  URL=" + MaskUrlCredentials(location));
  }
  return ok;
}

bool GetOkToPerformAU(bool infoDownloaded, int& code, std::string& reason) {
  // Every input is read fresh on each call, so changes to the INFO or ORIGINAL files since the
  // last shot are seen.
  EligibilityInputs in;
  in.infoDownloaded = infoDownloaded;
  in.versionOriginal = ReadOriginalInt(OriginalKey::VersionOriginal);
  in.originalStamp = ReadOriginalInt(OriginalKey::Stamp);
  in.newStamp = ReadInfoInt(InfoKey::Stamp);
  in.versionNew = ReadInfoInt(InfoKey::VersionNew);
  in.validVersions = ReadInfoText(InfoKey::ValidVersions);
  in.reAskSecondsLast = ReadOriginalInt(OriginalKey::ReAskSecondsLast);
  in.reAskSecondsInterval = ReadOriginalInt(OriginalKey::ReAskSecondsInterval);
  in.nowSeconds = AgentSecondsNow();
  // Only a check in progress counts; InteractiveRequested does not yet skip the re-ask wait.
  in.interactiveCheck = CheckMode() == CheckKind::Interactive;
  // The lambda delays the size test, which may ask the server, until the ladder reaches it; it
  // reads the INFO names and location when it is called.
  in.sizeMatches = [] {
    return CheckUpdateFileSize(ReadInfoText(InfoKey::DownloadURL_UPDATE),
                               ReadInfoText(InfoKey::NameOfUpdateFile),
                               ReadInfoText(InfoKey::NameOfInformFile));
  };
  code = EligibilityCode(in);
  reason = EligibilityReason(code);
  DebugTrace(" GetOkToPerformAU=" + std::to_string(code));
  // For example "GetOkToPerformAU = 3 - Too early for retesting".
  WriteLog("GetOkToPerformAU = " + std::to_string(code) + " - " + reason);
  return code == EligibleCode;
}

}  // namespace kv
