/*
 * Pure helpers for a web stub's download path that touch no files or windows. WebAgentImage trims
 * the stub's image to its descriptor blocks and appends an agent trailer. WebSetupSource and
 * WebSetupUrl pick the local folder or the web address. WebOutcomeOf turns an error text into the
 * outcome that WebExitCode maps to an exit code.
 */
#include "package/web_download.h"

#include <cstdint>

#include "package/execution_level.h"
#include "package/exit_codes.h"
#include "package/file_info.h"
#include "package/trailer.h"
#include "system/file_access.h"
#include "system/signature_formats.h"
#include "system/switches.h"
#include "system/text.h"

namespace kv {

const char DownloadStatusDefault[] = "Downloading File...";
// "<SIZE>" is the placeholder that DownloadQuestionText fills.
const char DownloadQuestionDefault[] =
    "<b>INTERNET DOWNLOAD</b><p><p>Kavrin will download the Setup File from the Internet..."
    "<p>Please make sure your Internet connection is properly set.<p><p>Continue with Setup?"
    "<p><P>Size: <SIZE> MB<P>";
const char NoConnectionDefault[] = "No valid Internet Connection.<p>Can not Download File!";
const char BadTokenText[] = "Bad Secret Token!";
const char DeclinedMark[] = "!";

namespace {
// The start of the text CheckHttpErrorPage gives for an error page.
const char ErrorPageStart[] = "<B>404 File Not Found";
}  // namespace

std::string WebAgentImage(const std::string& image) {
  const TGFileInfo info = TGFileInfo::FromSource(SourceOverText(image));
  // Only the bytes up to the end of the descriptor blocks are kept; a length of zero or less, or
  // one past the image's end, gives "".
  const std::int64_t agentLength = info.DescriptorEnd();
  if (!info.HasPackage() || agentLength <= 0 ||
      agentLength > static_cast<std::int64_t>(image.size()))
    return "";
  // For a 1000-byte image whose descriptors end at 800, the agent is bytes 0..799 followed by the
  // new trailer.
  std::string agent = image.substr(0, static_cast<std::size_t>(agentLength));
  // The agent has no package end of its own: its trailer is at its end; nor has it
  // the certificate table of a signed stub.
  if (IsPEImage(agent)) SetPackageEnd(agent, 0);
  ClearCertificateTableEntry(agent);
  // An agent runs at every logon and must never ask for elevation.
  WriteExecutionLevel(agent, ExecutionLevel::AsInvoker);
  // The stub's own trailer is the template, so its other fields carry over and only the agent flag
  // and the size change.
  TrailerRecord record = info.Trailer();
  record.isAgent = 1;
  record.trailerSize = TrailerBytes;
  return agent + EncodeTrailer(record);
}

std::string WebSetupSource(const std::string& webUrl, const std::string& exeFolder,
                           bool alwaysDownload, bool localCopyExists) {
  // A copy beside the stub wins only while always-download is off; with it on, the URL is used
  // even when the copy exists.
  if (!alwaysDownload && localCopyExists) return TrailingBackslash(exeFolder, false);
  return webUrl;
}

bool IsLocalSetupCandidate(bool isRunningFile, bool candidateIsWebStub) {
  return !isRunningFile && !candidateIsWebStub;
}

std::string WebSetupUrl(const std::string& source, const std::string& fileName) {
  return source + "/" + fileName;
}

std::string DownloadQuestionText(const std::string& question, const std::string& webFileSize) {
  std::int64_t size = 0;
  // Blanks around the number are trimmed, and anything that does not parse, such as "abc" or "",
  // shows as 0.
  if (!TextToInt64(Trim(webFileSize), size)) size = 0;
  return ReplaceAll(question, "<SIZE>", FormatMegabytes(static_cast<double>(size)), false);
}

std::string NoConnectionText(const std::string& noConnection, const std::string& systemError) {
  return systemError.empty() ? noConnection : noConnection + "<P><P>" + systemError;
}

WebOutcome WebOutcomeOf(const std::string& errorText, bool tokenChecked) {
  if (errorText.empty()) return WebOutcome::Run;
  if (errorText == DeclinedMark) return WebOutcome::Declined;
  // The error-page start is tested before tokenChecked, so a server's page met during the token
  // check is still ErrorPage rather than BadToken; any other text with tokenChecked, such as
  // BadTokenText, is BadToken.
  if (StartsWith(ErrorPageStart, errorText, false)) return WebOutcome::ErrorPage;
  if (tokenChecked) return WebOutcome::BadToken;
  return WebOutcome::DownloadFailed;
}

int WebExitCode(WebOutcome outcome) {
  switch (outcome) {
    case WebOutcome::Run: return ExitSuccess;
    case WebOutcome::Declined: return ExitUserCancelled;
    case WebOutcome::NoConnection: return ExitNoInternet;
    case WebOutcome::DownloadFailed: return ExitDownloadFailed;
    case WebOutcome::BadToken: return ExitBadWebToken;
    case WebOutcome::ErrorPage: return ExitWebErrorPage;
    case WebOutcome::BadSignature: return ExitBadSignature;
  }
  // Reached only for a value outside the listed enumerators, which counts as a failed download.
  return ExitDownloadFailed;
}

}  // namespace kv
