// PerformAutoUpdate: questions, the UPDATE download, the product's shut-down, the update
// setup run, the new version, the finish notice and the product's restart.
#include "agent/perform_update_win.h"

#include <windows.h>

#include "agent/agent_boxes_win.h"
#include "agent/agent_messages.h"
#include "agent/agent_state.h"
#include "agent/perform_update.h"
#include "agent/update_download_win.h"
#include "agent/update_info.h"
#include "agent/update_info_win.h"
#include "package/file_info.h"
#include "package/own_package_win.h"
#include "package/setup_run_win.h"
#include "package/signer_check_win.h"
#include "package/temp_folders_win.h"
#include "system/debug_channel.h"
#include "system/files_win.h"
#include "system/folders_win.h"
#include "system/log.h"
#include "system/process_end_win.h"
#include "system/process_win.h"
#include "system/utils_win.h"

namespace kv {

namespace {

// Controller events around the two long steps.

void Step(int number) { DebugTrace(" ==== PerformAutoUpdate-" + std::to_string(number) + " ===="); }

bool InteractiveCheck() { return CheckMode() == CheckKind::Interactive; }

UpdateTexts ReadUpdateTexts() {
  UpdateTexts texts;
  texts.s11 = GetAutoUpdateText("s11");
  texts.s12 = GetAutoUpdateText("s12");
  texts.s13 = GetAutoUpdateText("s13");
  texts.s14 = GetAutoUpdateText("s14");
  texts.s15 = GetAutoUpdateText("s15");
  texts.s16 = GetAutoUpdateText("s16");
  texts.s17 = GetAutoUpdateText("s17");
  texts.s18 = GetAutoUpdateText("s18");
  texts.s19 = GetAutoUpdateText("s19");
  texts.s20 = GetAutoUpdateText("s20");
  return texts;
}

// A forced confirmation is a notice without the close command (the user can only go
// on); otherwise the question decides. True to go on.
bool AskOrTell(const std::string& text, bool forced) {
  if (!forced) return AgentConfirmBox(text, BoxMode::Heading);
  AgentAttentionBox(text, BoxMode::NoClose);
  return true;
}

// The question or notice before the download; true to go on.
bool ConfirmDownload(const UpdateTexts& texts, const std::string& programName) {
  bool proceed = true;
  if (ReadInfoFlag(InfoKey::RequestConfirmationBeforeDownload) && !InteractiveCheck()) {
    const bool forced = ReadInfoFlag(InfoKey::RequestConfirmationBeforeDownloadForce);
    proceed = AskOrTell(DownloadText(texts, ReadInfoFlag(InfoKey::RequestConfirmationBeforeInstall),
                                     forced, programName),
                        forced);
  }
  WaitPumping(500, 0);
  return proceed;
}

// The question or notice before the update setup runs; true to go on.
bool ConfirmInstall(const UpdateTexts& texts, const std::string& programName) {
  bool proceed = true;
  if (ReadInfoFlag(InfoKey::RequestConfirmationBeforeInstall) && !InteractiveCheck()) {
    const bool forced = ReadInfoFlag(InfoKey::RequestConfirmationBeforeInstallForce);
    proceed = AskOrTell(InstallText(texts, forced, programName), forced);
  }
  WaitPumping(100, 0);
  return proceed;
}

// RunningProcess with the installation folders of the ORIGINAL file's Directories.
std::string ProductProgram() {
  SetInstallFoldersFromOriginal();
  return ExpandVariables(ReadInfoText(InfoKey::RunningProcess), "\\", true, true);
}

// How long the product may take to end once asked: past it the update is not run over
// a running product (the round fails and is offered again at a later shot).
constexpr DWORD ProductEndLimitMs = 60000;

struct ShutDown {
  bool ended = false;        // it had been running and no longer runs
  bool stillRunning = false; // a method that waits found it running past the limit
};

// Shuts the product down by the INFO file's method.
ShutDown ShutDownProduct(const std::string& program, const UpdateTexts& texts) {
  const std::string methodText = ReadInfoText(InfoKey::ShutDownMethod);
  const ShutDownMethod method = ParseShutDownMethod(methodText);
  const bool wasRunning = IsProcessRunning(program);
  WriteLog("Shut Down Process() - START  (" + program + ")  Method: " + methodText);

  if (method == ShutDownMethod::MessageBox) {
    const std::string text = CloseRequestText(texts, program);
    DebugLine("s1=" + text + "<");
    while (IsProcessRunning(program)) AgentAttentionBox(text, BoxMode::Heading);
  }
  Step(8);
  if (method == ShutDownMethod::Close) CloseProcessWindow(program, true);
  if (method == ShutDownMethod::Quit) QuitProcessWindow(program, true);
  if (method == ShutDownMethod::Terminate) TerminateProcessByPath(program, true);
  ShutDown result;
  if (ShutDownWaits(method) && !WaitForProgramEnd(program, ProductEndLimitMs)) {
    result.stillRunning = true;
    WriteLog("ERROR: " + program + " still runs " + std::to_string(ProductEndLimitMs / 1000) +
             " s after the request to end: the update is not run");
  }

  Step(9);
  WriteLog("Shut Down Process() - END");
  result.ended = wasRunning && !IsProcessRunning(program);
  return result;
}

// The shortcuts an update removes once it has completed: UnInstall/StartUpLink and
// CheckforNewUpdateLink of the ORIGINAL file, read before the engine runs (the update
// may replace that file), removed when the INFO file asks for it.
struct UpdateShortcuts {
  std::string startUp, checkForUpdate;
};

UpdateShortcuts ReadUpdateShortcuts() {
  return {ReadOriginalText(OriginalKey::StartUpLink),
          ReadOriginalText(OriginalKey::CheckforNewUpdateLink)};
}

void RemoveUpdateShortcuts(const UpdateShortcuts& links) {
  if (ReadInfoFlag(InfoKey::RemoveStartUpShortcut) && FileIsThere(links.startUp))
    DeleteFileA(links.startUp.c_str());
  if (ReadInfoFlag(InfoKey::RemoveCheckForNewUpdateShortcut) &&
      FileIsThere(links.checkForUpdate))
    DeleteFileA(links.checkForUpdate.c_str());
}

// The downloaded setup, run from the setup folder with the INFO file named to it; the
// folder is removed afterwards.
bool RunUpdateSetup(const std::string& setupFile) {
  SetAgentState(AgentActivity::RunningSetup);
  NotifyController(EventUpdateSetup, PhaseStart);
  Step(10);
  // A new private folder for every update of this run.
  const UpdateShortcuts links = ReadUpdateShortcuts();
  const bool completed =
      SetupRun(GetSetupTempFolder(), setupFile, OwnFileInfo().AgentName(),
               OriginalInfoSwitch(InfoFilePath()), !ReadInfoFlag(InfoKey::BackgroundUpdate));
  if (completed) RemoveUpdateShortcuts(links);
  RemoveSetupTempFolder();
  Step(11);
  NotifyController(EventUpdateSetup, PhaseEnd);
  return completed;
}

// The finish message (with the restart question when the product is to be restarted),
// then the restart itself.
void FinishAndRestart(bool result, bool restart, const std::string& program,
                      const UpdateTexts& texts, const std::string& programName) {
  bool answer = true;
  if (result && (ReadInfoFlag(InfoKey::InformFinish) || InteractiveCheck())) {
    if (restart) {
      answer = AgentConfirmBox(FinishText(texts, programName, true), BoxMode::Plain);
    } else {
      AgentAttentionBox(FinishText(texts, programName, false), BoxMode::Plain);
    }
  }
  if (restart && answer) {
    const std::string commandLine = RestartCommandLine(program);
    DebugTrace(" ==== WinExec(Product) >>" + commandLine + "<<");
    WinExec(commandLine.c_str(), SW_SHOW);
  }
}

// With UpdateBlock pins, the downloaded UPDATE file is held open from its signer check to
// the end of its run; a refused one is deleted, logged with both keys, shown and reported
// to a controller, and nothing runs. True when the file may run.
bool HoldPinnedUpdate(const std::string& setupFile, const std::string& updateName, HeldFile& held) {
  const std::string pins = OwnFileInfo().UpdateSignerPins();
  if (pins.empty()) return true;
  held = HeldFile(setupFile);
  const SignerCheck check = CheckSigner(held, setupFile, pins);
  if (check.verdict == SignerVerdict::Accepted) return true;
  held.Close();
  DeleteOneFile(setupFile);
  const std::string logText = RefusedSignerLogText(check, updateName, pins);
  DebugTrace(" ==== " + logText);
  WriteLog("ERROR: " + logText);
  NotifyController(EventRoundRefused, RefusedUpdateSigner);
  AgentErrorBox(OwnFileInfo().GetLangString("BadSignature", BadSignatureDefault) + "<P><P>" +
                    updateName,
                BoxMode::Heading);
  return false;
}

RoundEnd PerformUpdateSteps() {
  const std::string url = ReadInfoText(InfoKey::DownloadURL_UPDATE);
  const std::string nameFromInfo = ReadInfoText(InfoKey::NameOfUpdateFile);
  if (url.empty() || nameFromInfo.empty()) return RoundEnd::Failed;
  const std::string updateName = SafeAgentFileName(nameFromInfo);
  if (updateName.empty()) {
    AgentErrorBox(RefusedFileNameText(nameFromInfo), BoxMode::Heading);
    return RoundEnd::Failed;
  }
  Step(5);

  const UpdateTexts texts = ReadUpdateTexts();
  const std::string programName = ReadInfoText(InfoKey::ProgramName);
  if (!ConfirmDownload(texts, programName)) return RoundEnd::Declined;

  Step(6);
  SetAgentState(AgentActivity::Downloading);
  NotifyController(EventFileDownload, PhaseStart);
  std::string errorText;
  const bool downloaded = DownloadFileAU(url, updateName, DownloadKind::Update, errorText);
  NotifyController(EventFileDownload, PhaseEnd);
  // Only a file that DownloadFileAU accepted (token, checksum) and, in a pinned
  // package, whose signer is pinned is ever run.
  if (!downloaded) return RoundEnd::Failed;
  const std::string setupFile = DownloadFolder() + updateName;
  HeldFile held;
  if (!HoldPinnedUpdate(setupFile, updateName, held)) return RoundEnd::Failed;
  if (!ConfirmInstall(texts, programName)) return RoundEnd::Declined;

  Step(7);
  const std::string program = ProductProgram();
  const ShutDown shutDown = ShutDownProduct(program, texts);
  if (shutDown.stillRunning) {
    held.Close();
    DeleteFileA(setupFile.c_str());
    return RoundEnd::Failed;
  }
  const bool restart = ReadInfoFlag(InfoKey::RestartProcess) && shutDown.ended;

  const bool result = RunUpdateSetup(setupFile);
  if (result) WriteVersionOriginal(ReadInfoInt(InfoKey::VersionNew));
  held.Close();
  DeleteFileA(setupFile.c_str());

  FinishAndRestart(result, restart, program, texts, programName);
  return result ? RoundEnd::Installed : RoundEnd::Failed;
}

}  // namespace

RoundEnd PerformAutoUpdate() {
  WriteLog("PerformAutoUpdate() - START");
  Step(4);
  const RoundEnd end = PerformUpdateSteps();
  RemoveEmptyDownloadFolder();
  Step(12);
  WriteLog(std::string("PerformAutoUpdate() - END    Result=") +
           BoolText(end == RoundEnd::Installed));
  return end;
}

}  // namespace kv
