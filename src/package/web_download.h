// Decisions of the web stub that need no system: the update agent built from the stub's
// own bytes, where the setup file is taken from, the download question and the exit code
// of each way a web setup can end. No state. Used by web_download_win.cpp (SetupJob's web path).
#pragma once

#include <string>

namespace kv {

// ---- Texts (language defaults and the system's own) -----------------------------
extern const char DownloadStatusDefault[];    // s10: "Downloading File..."
extern const char DownloadQuestionDefault[];  // s11: the question with "<SIZE>"
extern const char NoConnectionDefault[];      // s12: "No valid Internet Connection. ..."
extern const char BadTokenText[];             // "Bad Secret Token!"
extern const char DeclinedMark[];             // "!": the user declined; nothing is shown

// ---- The agent ------------------------------------------------------------------
// The agent a web stub builds from its own image, as the extraction builds it from a
// setup: the stub and its descriptor blocks, the package end position cleared and a
// fresh 74-byte trailer with IsAgent 1, the manifest's execution level asInvoker (a
// signature after the package is dropped with the rest). "" when the image holds no package.
std::string WebAgentImage(const std::string& image);

// ---- Where the setup comes from ---------------------------------------------------
// The stub's folder (no trailing backslash) when a copy lies there and the package does
// not ask to always download; the web address otherwise.
std::string WebSetupSource(const std::string& webUrl, const std::string& exeFolder,
                           bool alwaysDownload, bool localCopyExists);
// A file of the setup's name beside the stub is taken as the setup only when it is
// neither the running file nor another web stub: a web stub published under the
// setup's own name would otherwise take itself, find its own token and run nothing.
bool IsLocalSetupCandidate(bool isRunningFile, bool candidateIsWebStub);
// source, "/", file name: the address the setup file is downloaded from.
std::string WebSetupUrl(const std::string& source, const std::string& fileName);

// ---- Texts shown ------------------------------------------------------------------
// The question with every "<SIZE>" replaced by the megabytes of webFileSize (0 when
// it is not a whole number).
std::string DownloadQuestionText(const std::string& question, const std::string& webFileSize);
// The s12 text, then "<P><P>" and the system's text when there is one.
std::string NoConnectionText(const std::string& noConnection, const std::string& systemError);

// ---- How a web setup ended --------------------------------------------------------
enum class WebOutcome {
  Run,           // the setup file was handed to the setup run (which sets the code)
  Declined,      // No to the download question
  NoConnection,  // the system reports no Internet connection
  DownloadFailed,
  BadToken,      // the file does not carry the stub's web token
  ErrorPage,     // the server sent an HTML error page instead of the setup file
  BadSignature,  // the package pins a signer and the setup file's signature is refused
};
// The outcome of an error text of the download or the token check ("" is Run).
WebOutcome WebOutcomeOf(const std::string& errorText, bool tokenChecked);
// The stub's exit code for an outcome (startup/exit_codes.h); 0 for Run.
int WebExitCode(WebOutcome outcome);

}  // namespace kv
