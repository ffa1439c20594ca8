// The agent's downloads: where a file comes from (test mode, a folder, the web), where it
// goes (UPDATE and INFORM into the agent's own download folder, never beside the product's
// files), the copy with its progress animation, the web transfer, and the checks that
// decide whether the file may stay (error page for INFO; name, token and SHA-256 for
// UPDATE and INFORM).
#include "agent/update_download_win.h"

#include <windows.h>

#include "agent/agent_boxes_win.h"
#include "agent/agent_messages.h"
#include "agent/agent_state.h"
#include "agent/info_signature_win.h"
#include "agent/inform_file.h"
#include "agent/update_info.h"
#include "agent/update_info_win.h"
#include "package/file_info.h"
#include "package/own_package_win.h"
#include "package/signer_pins.h"
#include "package/token.h"
#include "package/web_download.h"
#include "system/debug_channel.h"
#include "system/file_access.h"
#include "system/file_rules.h"
#include "system/files_win.h"
#include "system/folders_win.h"
#include "system/log.h"
#include "system/path_identity_win.h"
#include "system/process_win.h"
#include "system/sysinfo_win.h"
#include "system/replace_file_win.h"
#include "system/sha256_win.h"
#include "system/text.h"
#include "system/utils_win.h"
#include "transfer/http_rules.h"
#include "transfer/http_win.h"
#include "transfer/transfer_state.h"
#include "ui/download_progress_win.h"
#include "ui/main_window_win.h"
#include "ui/status_text_win.h"

namespace kv {
namespace {

constexpr DWORD TransferPauseMs = 500;
constexpr int AnimationSteps = 10;
constexpr DWORD AnimationStepMs = 300;

bool IsFileKind(DownloadKind kind) { return kind == DownloadKind::Update || kind == DownloadKind::Inform; }

// Sources are logged and shown without the password of an address, as the transfer's
// own texts are.
std::string ShownSource(const std::string& source) {
  return source.find("://") == std::string::npos ? source : MaskUrlCredentials(source);
}

// The short show of progress for a file that was only copied: ten steps of 300 ms.
void PlayCopyAnimation() {
  DownloadProgress(0, 0, AnimationSteps, 0, 1, "");
  for (int step = 0; step < AnimationSteps; ++step) {
    DownloadProgress(1, 0, 0, 0, 0, "");
    WaitPumping(AnimationStepMs, 0);
  }
  DownloadProgress(0, 0, 0, 0, 1, "");
}

// The SHA-256 the INFO file asks of this kind's file; "" when it names none.
std::string ExpectedSha256(DownloadKind kind) {
  return Trim(ReadInfoText(kind == DownloadKind::Update ? InfoKey::Sha256OfUpdateFile
                                                  : InfoKey::Sha256OfInformFile));
}

// True when the INFO file names no hash for the file, or names the one it has. A package
// with an InfoKey needs the hash: only then does the signed INFO file cover the file too.
bool Sha256Accepted(const std::string& localPath, DownloadKind kind) {
  const std::string expected = ExpectedSha256(kind);
  if (expected.empty() && !OwnFileInfo().InfoKey().empty()) {
    WriteLog("ERROR: the signed INFO file names no SHA-256 of " + FileNamePart(localPath));
    return false;
  }
  if (expected.empty()) return true;
  const std::string actual = FileSha256Hex(localPath);
  if (SameSha256Hex(expected, actual)) return true;
  WriteLog("ERROR: SHA-256 of " + FileNamePart(localPath) + " is " +
           (actual.empty() ? std::string("unknown") : actual) + ", the INFO file gives " +
           expected);
  return false;
}

// A fetched UPDATE or INFORM file that may not stay: deleted, logged and told.
void RefuseFetchedFile(const std::string& localPath, const std::string& source) {
  // The token text, unless what arrived is an HTML page.
  const std::string message = CheckHttpErrorPage(localPath, "", source, BadTokenText, false);
  DeleteOneFile(localPath);
  WriteLog("ERROR: " + message);
  AgentErrorBox(message, BoxMode::Heading);
}

// A transfer that failed, told to a user who asked to be asked before downloads.
void TellTransferFailure(const std::string& source) {
  std::string message = GetAutoUpdateText("s3");
  if (!DownloadAbort()) {
    const bool folder = source[1] == ':' || StartsWith("\\\\", source, false);
    message = ShownSource(source) + "<P><P>" + GetAutoUpdateText(folder ? "s4" : "s5");
  }
  WriteLog("ATTENTION: " + message);
  AgentAttentionBox(message, BoxMode::Heading);
}

// A refusal of an authenticity rule: logged, told to a controller, and the reason
// returned as the download's error text (an interactive check shows it).
std::string Refused(int what, const std::string& reason) {
  WriteLog("ERROR: " + reason);
  DebugTrace(" DownloadFileAU refused: " + reason);
  NotifyController(EventRoundRefused, what);
  return reason;
}

// In a package with an InfoKey, the INFO file is taken only with its valid signature.
bool InfoSignatureHolds(const std::string& content, const std::string& base,
                        const std::string& name, bool localSource, std::string& errorText) {
  const InfoSignatureVerdict verdict =
      CheckInfoSignature(OwnFileInfo().InfoKey(), content, base, name, localSource);
  if (verdict == InfoSignatureVerdict::NotRequired || verdict == InfoSignatureVerdict::Accepted)
    return true;
  errorText = Refused(RefusedInfoSignature,
                      name + " not taken, the one before stays: " + InfoSignatureText(verdict));
  return false;
}

// A file from a drive or share, copied by the system in pieces (never read whole, so
// a large setup on a share cannot exhaust the agent's memory). A copy that failed
// must not pass for this download, unless the source is the target itself.
void CopyInPieces(const std::string& source, const std::string& target) {
  if (SameResolvedPath(source, target)) return;
  if (!CopyFileA(source.c_str(), target.c_str(), FALSE)) DeleteOneFile(target);
}

// The download folder, made when missing. The agent usually sits among the product's
// files: an UPDATE or INFORM file (and its partial file) placed there could overwrite,
// and later delete, a product file of the same name. A file in the folder's place is
// left alone and the download refused.
bool MakeDownloadFolder(std::string& errorText) {
  const std::string folder = DownloadFolder();  // with its trailing backslash
  if (CreateDirectoryA(folder.c_str(), nullptr)) return true;
  const std::string reason = LastErrorText();
  if (IsExistingFolder(folder)) return true;
  errorText = "cannot make the download folder " + folder + ": " + reason;
  WriteLog("ERROR: " + errorText);
  AgentErrorBox(errorText, BoxMode::Heading);
  return false;
}

// Kind 1: the fetched content becomes the INFO file unless it is an error page or its
// signature is required and does not hold.
bool KeepInfoFile(const std::string& name, const std::string& content,
                  const std::string& source, std::string& errorText, const std::string& base,
                  bool localSource) {
  bool success = false;
  if (errorText.empty() && !content.empty())
    errorText = CheckHttpErrorPage("", content, source, "", false);
  if (errorText.empty() && !content.empty() &&
      !InfoSignatureHolds(content, base, name, localSource, errorText))
    return false;
  if (errorText.empty() && !content.empty())
    success = ReplaceFileContents(AgentFolder() + name, content);  // never half an INFO file
  if (!errorText.empty() && errorText[0] == '3') errorText.clear();
  return success;
}

// Kinds 2 and 3: the fetched file stays only with the agent's token (and the INFO
// file's SHA-256 when it names one).
bool KeepFetchedFile(const std::string& localPath, const std::string& source, DownloadKind kind,
                     const std::string& errorText) {
  if (errorText.empty()) {
    if (kind == DownloadKind::Inform && FileSizeByName(localPath) > MaxMemoryDownload) {
      WriteLog("ERROR: " + TooLargeText(localPath, FileSizeByName(localPath)));
      DeleteOneFile(localPath);
      return false;
    }
    if (CheckSecretToken(localPath, kind) && Sha256Accepted(localPath, kind)) return true;
    RefuseFetchedFile(localPath, source);
    return false;
  }
  if (source.size() > 2 && ReadInfoFlag(InfoKey::RequestConfirmationBeforeDownload))
    TellTransferFailure(source);
  return false;
}

}  // namespace

bool DownloadFileAU(const std::string& baseLocation, const std::string& fileName, DownloadKind kind,
                    std::string& errorText) {
  errorText.clear();
  std::string content, localPath;
  const std::string name =
      kind == DownloadKind::Info ? FileNamePart(fileName) : SafeAgentFileName(fileName);
  if (name.empty()) {
    if (IsFileKind(kind)) AgentErrorBox(RefusedFileNameText(fileName), BoxMode::Heading);
    return false;
  }

  // Test mode (a developer's machine) may use a folder; the signature checks still hold.
  if (!TestMode() && !SourceAllowed(baseLocation, OwnFileInfo().UpdateRequireHttps())) {
    errorText = Refused(RefusedSource, "refused source (https only): " + ShownSource(baseLocation));
    if (IsFileKind(kind)) AgentErrorBox(errorText, BoxMode::Heading);
    return false;
  }
  if (IsFileKind(kind) && !MakeDownloadFolder(errorText)) return false;
  const std::string base = TestMode() ? TestModeURL() : baseLocation;
  std::string source = base + "\\" + name;
  const bool localSource = FileIsThere(source);
  DebugTrace(" DownloadFileAU: " + BoolText(localSource) + " " + ShownSource(source));
  WriteLog("TestMode=" + BoolText(TestMode()));
  WriteLog("Download START: " + ShownSource(source));

  const bool showProgress = kind == DownloadKind::Update &&
                            ReadInfoFlag(InfoKey::RequestConfirmationBeforeDownload) &&
                            CheckMode() != CheckKind::Interactive;
  if (showProgress) ShowWindow(MainWindow(), SW_SHOW);
  ShowDownloadStatus(kind);

  if (localSource) {
    if (kind != DownloadKind::Update && FileSizeByName(source) > MaxMemoryDownload) {
      errorText = TooLargeText(source, FileSizeByName(source));
      WriteLog("ERROR: " + errorText);
    } else if (kind == DownloadKind::Info) {
      content = ReadFileToString(source);
    } else {
      localPath = DownloadFolder() + name;
      CopyInPieces(source, localPath);
      if (showProgress) PlayCopyAnimation();
    }
  } else if (!TestMode() && IsInternetConnected()) {
    WaitPumping(TransferPauseMs, 0);
    source = base + "/" + name;
    SetDownloadAbort(false);
    if (IsFileKind(kind)) localPath = DownloadFolder() + name;
    HTTP_DownloadFile_Incremental(CheckMode() == CheckKind::Interactive ? MainWindow() : nullptr, source, localPath,
                                  content, DownloadProgress, errorText);
    if (!errorText.empty()) WriteLog("Download ERROR: " + errorText);
    WaitPumping(TransferPauseMs, 0);
  }

  if (showProgress) ShowWindow(MainWindow(), SW_HIDE);
  WriteLog("Download END:   " + ShownSource(source));

  if (kind == DownloadKind::Info) return KeepInfoFile(name, content, source, errorText, base, localSource);
  return KeepFetchedFile(localPath, source, kind, errorText);
}

bool CheckSecretToken(const std::string& file, DownloadKind kind) {
  const std::string own = OwnFileInfo().ProductToken(false);
  if (kind == DownloadKind::Update) return SameToken(TGFileInfo(file).ProductToken(false), own);
  if (kind == DownloadKind::Inform) {
    if (file.empty() || !FileIsThere(file)) return false;
    return SameToken(SplitInformFile(ReadFileToString(file)).token, own);
  }
  return false;
}

void RemoveEmptyDownloadFolder() {
  const std::string folder = DownloadFolder();
  RemoveDirectoryA(folder.substr(0, folder.size() - 1).c_str());  // fails unless empty
}

void ShowDownloadStatus(DownloadKind kind) {
  const char* keys[] = {"s31", "s32", "s33"};
  SetStatusText(StatusLabel(), GetAutoUpdateText(keys[static_cast<int>(kind) - 1]),
                ReadOriginalText(OriginalKey::FontName),
                static_cast<int>(ReadOriginalInt(OriginalKey::FontSize)),
                static_cast<int>(ReadOriginalInt(OriginalKey::CharSet)));
}

}  // namespace kv
