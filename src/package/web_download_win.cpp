#include "package/web_download_win.h"

#include <windows.h>

#include "package/file_info.h"
#include "package/own_package_win.h"
#include "package/setup_rules.h"
#include "package/setup_run_win.h"
#include "package/signer_check_win.h"
#include "package/signer_pins.h"
#include "package/temp_folders_win.h"
#include "package/web_download.h"
#include "system/debug_channel.h"
#include "system/file_access.h"
#include "system/files_win.h"
#include "system/folders_win.h"
#include "system/log.h"
#include "system/path_identity_win.h"
#include "system/private_folders_win.h"
#include "system/sysinfo_win.h"
#include "system/utils_win.h"
#include "transfer/http_rules.h"
#include "transfer/http_win.h"
#include "transfer/transfer_state.h"
#include "ui/download_progress_win.h"
#include "ui/main_window_win.h"
#include "ui/message_boxes_win.h"
#include "ui/status_text_win.h"

namespace kv {
namespace {

// The agent built from the running web stub; none when the name cannot be used or
// the running file is no setup executable.
WebAgent BuildWebAgent(const std::string& agentName) {
  WebAgent agent;
  const std::string name = NormalBlockName(agentName);
  const std::string filePart = name.substr(name.find_last_of('\\') + 1);
  if (Trim(filePart).empty() || BlockNameEscapes(name) || !PackageMayBuildAgent(ExePath()))
    return agent;
  agent.image = WebAgentImage(ReadFileToString(ExePath()));
  if (agent.image.empty()) return agent;
  agent.name = name;
  agent.dosDate = FileDosDate(ExePath());
  return agent;
}

// The folder the setup run will extract into: the setup folder, or the alternative
// folder when its drive lacks room (the same choice SetupRun makes).
std::string ExtractionFolder(const std::string& tempFolder, const TGFileInfo& setup) {
  if (!EnoughSpace(tempFolder, setup) && FindAltTempRoot() && !GetAltTempFolder().empty())
    return GetAltTempFolder();
  return tempFolder;
}

void WriteAgent(const std::string& folder, const WebAgent& agent) {
  if (agent.name.empty()) return;
  for (const std::string& sub : BlockNameFolders(agent.name)) ForceFolders(folder + "\\" + sub);
  ForceFolders(folder);
  const std::string path = folder + "\\" + agent.name;
  if (WriteStringToFile(path, agent.image, agent.dosDate)) DebugTrace(" New AU-Agent: " + path);
}

// The download question; false when the user answers No.
bool AskToDownload(const TGFileInfo& own) {
  const std::string text = DownloadQuestionText(
      own.GetLangString("s11", DownloadQuestionDefault), own.WebFileSize());
  return AskYesNo(OwnerCode(0), text, own.GetLangString("Confirm", "Confirm"),
                  own.GetLangString("BtnText", ""), own.GetLangCharset());
}

// A setup file of the download's name lying beside the running stub.
bool LocalSetupBeside(const std::string& path) {
  if (!FileIsThere(path)) return false;
  const bool taken = IsLocalSetupCandidate(SameResolvedPath(path, ExePath()),
                                           TGFileInfo(path).WebStub());
  if (!taken) DebugTrace(" ==== InternetDownload: not the setup file (a web stub): " + path);
  return taken;
}

// With pins in the package: the setup file held open (writes and deletion denied) from
// its check to the end of its run, and accepted only when its signer is pinned. An
// empty error means go on; "" pins leave the file unheld, as packages without pins were.
// A server's error page in place of the file is still told as one.
std::string CheckPinnedSetup(const TGFileInfo& own, const std::string& setupPath,
                             const std::string& url, HeldFile& held, bool& badSignature) {
  const std::string pins = own.WebSignerPins();
  badSignature = false;
  if (pins.empty()) return "";
  held = HeldFile(setupPath);
  const SignerCheck check = CheckSigner(held, setupPath, pins);
  if (check.verdict == SignerVerdict::Accepted) return "";
  held.Close();
  const std::string errorPage = CheckHttpErrorPage(setupPath, "", url, "", false);
  if (!errorPage.empty()) return errorPage;
  badSignature = true;
  const std::string fileName = setupPath.substr(setupPath.find_last_of('\\') + 1);
  DebugTrace(" ==== " + RefusedSignerLogText(check, fileName, pins));
  WriteLog(RefusedSignerLogText(check, fileName, pins));
  return own.GetLangString("BadSignature", BadSignatureDefault) + "<P><P>" + fileName;
}

}  // namespace

void WebSetupPath(const std::string& agentName) {
  const TGFileInfo& own = OwnFileInfo();
  const WebAgent agent = agentName.empty() ? WebAgent() : BuildWebAgent(agentName);
  const std::string exeFolder = ExeDir(false);
  const bool localCopy = LocalSetupBeside(TrailingBackslash(exeFolder, true) + own.WebFileName());
  const std::string source =
      WebSetupSource(own.WebUrl(), exeFolder, own.WebAlwaysDownload(), localCopy);
  InternetDownload(GetSetupTempFolder(), source, own.WebFileName(), agent);
}

void InternetDownload(const std::string& tempFolder, const std::string& source,
                      const std::string& fileName, const WebAgent& agent) {
  const TGFileInfo& own = OwnFileInfo();
  const bool hide = ParamPresent("/hide") || own.RunHidden();
  const std::string url = WebSetupUrl(source, fileName);
  std::string error;
  bool noConnection = false, tokenChecked = false, badSignature = false;
  HeldFile held;
  std::string downloadFolder;

  std::string setupPath = TrailingBackslash(source, true) + fileName;
  if (FileIsThere(setupPath)) {
    DebugTrace(" ==== InternetDownload: the setup file lies beside the stub: " + setupPath);
  } else {
    SetStatusText(StatusLabel(), own.GetLangString("s10", DownloadStatusDefault),
                  own.GetLangFontName(), own.GetLangFontSize(), own.GetLangCharset());
    if (own.ConfirmDownload() && !hide && !AskToDownload(own)) error = DeclinedMark;
    std::string systemError;
    if (own.WebRequireHttps() && !IsHttpsAddress(url)) {
      error = "Refused: " + MaskUrlCredentials(url) + "<P>This setup downloads over https only.";
    } else if (!IsInternetConnected(systemError)) {
      error = NoConnectionText(own.GetLangString("s12", NoConnectionDefault), systemError);
      noConnection = true;
    }
    SetDownloadAbort(false);
    // A new private folder per run: no file planted in the temp folder, complete or
    // partial, can become the setup; a broken download is not resumed by a later run.
    if (error.empty()) downloadFolder = CreatePrivateFolder(SystemTempPath(), "SETUP_");
    setupPath = downloadFolder + "\\" + fileName;
    if (error.empty() && downloadFolder.empty()) {
      error = SystemTempPath() + "<P><P>Unable to create Directory!<P><P>" + LastErrorText();
    }
    if (error.empty()) {
      DebugTrace(" ==== InternetDownload >>" + MaskUrlCredentials(url) + "<<");
      WriteLog("Download " + MaskUrlCredentials(url));
      std::string ignored;
      HTTP_DownloadFile_Incremental(hide ? nullptr : MainWindow(), url, setupPath, ignored,
                                    DownloadProgress, error);
    }
    WaitPumping(300, 0);
    DownloadProgress(0, 0, 10, 0, 1, "");
    WaitPumping(700, 0);
  }

  if (error.empty()) error = CheckPinnedSetup(own, setupPath, url, held, badSignature);
  if (error.empty()) {
    const TGFileInfo setup(setupPath);
    if (!own.SameWebToken(setup)) {
      error = CheckHttpErrorPage(setupPath, "", url, BadTokenText, false);
      tokenChecked = true;
    } else {
      const std::string dest = ExtractionFolder(tempFolder, setup);
      WriteAgent(dest, agent);
      SetupRun(dest, setupPath, "", CommandTail(), !hide);
    }
  }
  held.Close();
  if (!downloadFolder.empty()) DeleteFolderTree(downloadFolder, true);

  const WebOutcome outcome = noConnection   ? WebOutcome::NoConnection
                             : badSignature ? WebOutcome::BadSignature
                                            : WebOutcomeOf(error, tokenChecked);
  if (outcome != WebOutcome::Run) {
    DebugTrace(" ==== InternetDownload: " + error);
    WriteLog("Download failed: " + error);
    SetStubExitCode(WebExitCode(outcome));
  }
  if (!error.empty() && error != DeclinedMark) {
    ShowError(OwnerCode(0), error, own.GetLangString("Error", "Error"),
              own.GetLangString("BtnText", ""), own.GetLangCharset());
  }
}

}  // namespace kv
