// The update cycle over the real timer, registry, files, boxes and downloads.
#include "agent/update_cycle_win.h"

#include <windows.h>

#include "agent/agent_boxes_win.h"
#include "agent/agent_messages.h"
#include "agent/agent_state.h"
#include "agent/eligibility_win.h"
#include "agent/perform_inform_win.h"
#include "agent/perform_update_win.h"
#include "agent/update_cycle.h"
#include "agent/update_download_win.h"
#include "agent/update_info_win.h"
#include "package/own_package_win.h"
#include "package/setup_run_win.h"
#include "package/web_download.h"
#include "system/debug_channel.h"
#include "system/folders_win.h"
#include "system/log.h"
#include "system/process_win.h"
#include "system/registry_win.h"
#include "system/utils_win.h"
#include "transfer/http_win.h"
#include "ui/main_window_win.h"
#include "ui/msgbox_win.h"

namespace kv {
namespace {

// Pause after an interactive check. Messages keep being pumped during it; then the main window is
// hidden and the outcome is reported.
constexpr DWORD AfterCheckPauseMs = 1000;
constexpr DWORD AfterRestartPauseMs = 1000;

// GetTickCount value of the last RefreshTestMode call, forced or not. TestModeReadDue compares it
// with the current count using 32-bit wrapping.
DWORD testModeReadTicks = 0;

std::string InfoLocation() { return OwnFileInfo().InfoUrl(); }

// The boxes of a tick use the ORIGINAL file's font name, size and character set. Size and
// character set are read as 64-bit values and narrowed to int.
void UseOriginalBoxFont() {
  SetMsgBoxFont(ReadOriginalText(OriginalKey::FontName),
                static_cast<int>(ReadOriginalInt(OriginalKey::FontSize)),
                static_cast<int>(ReadOriginalInt(OriginalKey::CharSet)));
}

// The INFO download with its controller events around it.
bool DownloadInfoFile(std::string& errorText) {
  // PhaseEnd is sent whatever the result, so a controller always sees a start matched by an end.
  NotifyController(EventInfoDownload, PhaseStart);
  const bool downloaded = DownloadFileAU(InfoLocation(), InfoFilePath(), DownloadKind::Info, errorText);
  NotifyController(EventInfoDownload, PhaseEnd);
  return downloaded;
}

// Steps 4..7 of a tick over the process-wide counters.
TickStep StepCounters() {
  // The process-wide counters are copied in, stepped by AdvanceTickCounters and written back. For
  // a requested interactive check the count becomes 0 and then 1, so considerShots already holds
  // on that tick.
  TickCounters counters{CheckMode(), QuitCountdown(), AutoUpdateTimerCount()};
  const TickStep step = AdvanceTickCounters(counters);
  SetCheckMode(counters.checkMode);
  SetQuitCountdown(counters.quitCountdown);
  SetAutoUpdateTimerCount(counters.timerCount);
  return step;
}

// Why an interactive check did nothing: no connection, a failed download, or nothing new.
void ReportCheckWithoutShot(const std::string& downloadError, int code,
                            const std::string& reason) {
  // In test mode the connection is taken as given and the download error is not shown. Only the
  // nothing-to-do box with the ladder's code and reason appears then.
  std::string connectionError;
  const bool connected = TestMode() || IsInternetConnected(connectionError);
  DebugTrace(" TestMode=" + BoolText(TestMode()) + " InternetConnected=" + BoolText(connected));
  if (!TestMode() && !connected) {
    // The same form as the web stub's: the text, then the system's reason.
    AgentErrorBox(NoConnectionText(GetAutoUpdateText("s2"), connectionError), BoxMode::Heading);
  } else if (!TestMode() && !downloadError.empty()) {
    AgentErrorBox(downloadError, BoxMode::Heading);
  } else {
    AgentAttentionBox(NothingToDoText(GetAutoUpdateText("s21"), DeveloperMode(), code, reason), BoxMode::Plain);
  }
}

// The writer forwards only the four schedule keys to their write functions; any other key is
// dropped without effect.
QueryFiles OwnQueryFiles() {
  QueryFiles files;
  files.readOriginal = [](OriginalKey key) { return ReadOriginalInt(key); };
  files.readInfo = [](InfoKey key) { return ReadInfoInt(key); };
  files.writeOriginal = [](OriginalKey key, std::int64_t value) {
    switch (key) {
      case OriginalKey::ProbeSecondsInterval: WriteProbeSecondsInterval(value); break;
      case OriginalKey::ReAskSecondsInterval: WriteReAskSecondsInterval(value); break;
      case OriginalKey::ProbeSecondsLast: WriteProbeSecondsLast(value); break;
      case OriginalKey::ReAskSecondsLast: WriteReAskSecondsLast(value); break;
      default: break;
    }
  };
  return files;
}

}  // namespace

bool RefreshTestMode(bool force) {
  const DWORD now = GetTickCount();
  if (TestModeReadDue(force, now, testModeReadTicks)) {
    // TestModeValueOn accepts only the exact text "1", and a missing value reads as "0". The
    // test-mode location defaults to an empty text.
    SetTestMode(TestModeValueOn(ReadRegValue(TestModeRegistryKey, "TestMode", "0")),
                ReadRegValue(TestModeRegistryKey, "TestModeURL", ""));
  }
  // Every call counts, so an unforced one re-reads only after 30 quiet seconds.
  testModeReadTicks = now;
  return TestMode();
}

int GetShotTimeStatus() {
  ShotScheduleInputs inputs;
  inputs.shotAllowed = ShotAllowed();
  inputs.shotRequested = ShotRequested();
  inputs.testMode = TestMode();
  inputs.probeSecondsInterval = ReadOriginalInt(OriginalKey::ProbeSecondsInterval);
  inputs.probeSecondsLast = ReadOriginalInt(OriginalKey::ProbeSecondsLast);
  inputs.nowSeconds = AgentSecondsNow();
  // The request is already copied into the inputs, so clearing it here lets only this one call see
  // it.
  SetShotRequested(false);
  // Example: interval 3600, last 1000, now 4600 gives 1 (due). An interval of 0 gives 2, and -1
  // gives 0 unless a shot was requested.
  return ShotTimeStatusOf(inputs);
}

void ConfirmShot(int& status) {
  const bool testMode = RefreshTestMode(true);
  // The shown location is the test-mode location in test mode and otherwise the INFO address.
  // ProbeQuestionText drops s23 for short or drive locations.
  const std::string location = testMode ? TestModeURL() : InfoLocation();
  const std::string text = ProbeQuestionText(
      GetAutoUpdateText("s22"), GetAutoUpdateText("s23"), GetAutoUpdateText("s24"), location,
      RefreshTestMode(true), ReadOriginalText(OriginalKey::ProgramName));
  // Setting 0 here makes the caller's later `status >= ShotDue` test skip PerformShot.
  if (!AgentConfirmBox(text, BoxMode::Plain)) status = ShotNotDue;
}

bool JustDownloadInfoFile() {
  std::string errorText;
  return DownloadInfoFile(errorText);
}

void PerformShot() {
  DebugTrace(" Fire  " + AgentSecondsText(AgentSecondsNow(), LocaleTimeSeparator()));
  RefreshTestMode(true);
  bool shotDone = false;
  SetAgentState(AgentActivity::Probing);
  std::string errorText;
  const bool infoOK = DownloadInfoFile(errorText);
  // The probe time is written even when the download failed, so the next scheduled shot waits a
  // full interval.
  WriteProbeSecondsLast(AgentSecondsNow());

  int code = 0;
  std::string reason;
  if (GetOkToPerformAU(infoOK, code, reason)) {
    DebugTrace(" ==== PerformShot-1 ====");
    shotDone = true;
    // Read before the round: an update setup may replace the INFO file.
    const std::int64_t stamp = ReadInfoInt(InfoKey::Stamp);
    // Taken before the round so that, once the release is settled, the re-ask interval counts from
    // the round's start.
    const std::int64_t started = AgentSecondsNow();
    RoundEnd end = RoundEnd::Failed;
    if (InfoIsAutoInform()) {
      end = PerformAutoInform() ? RoundEnd::Shown : RoundEnd::Failed;
    } else {
      end = PerformAutoUpdate();
    }
    if (RoundSettlesRelease(end)) {
      WriteReAskSecondsLast(started);
      WriteOriginalStamp(stamp);
      WriteLog("The round settled the release: Stamp=" + std::to_string(stamp));
    } else {
      WriteLog("The round failed: the release is offered again at the next shot");
    }
    // The restart comes after the stamp is written, so the restarted agent finds the release
    // settled.
    if (end == RoundEnd::Installed) ReStartAutoUpdateExe();
    DebugTrace(" ==== PerformShot-2 ====");
  }

  if (CheckMode() == CheckKind::Interactive) {
    WaitPumping(AfterCheckPauseMs, 0);
    if (MainWindow()) ShowWindow(MainWindow(), SW_HIDE);
    // errorText, code and reason are reported only when no round ran.
    if (!shotDone) ReportCheckWithoutShot(errorText, code, reason);
  }
}

void ReStartAutoUpdateExe() {
  WriteLog(".. ReStartAutoUpdateExe() - Start");
  // Runs only when the quit countdown is 0 or less; otherwise nothing is started and this agent
  // stays.
  if (QuitCountdown() <= 0) {
    // The path in quotes, so that a folder with blanks starts the right program.
    const std::string command = "\"" + ExeDir(true) + OwnFileInfo().AgentName() + "\"" +
                                " /_ZZ=99 /WAIT=10 /TRANSIENT=" + EncodeOverrides();
    WriteLog(".. WinExec - " + command);
    // Started without WinExec's wait until the program is idle: the plain agent spends
    // its "/WAIT=" pumping, and this agent must be gone before that wait ends.
    if (!StartProcess(command, SW_HIDE))
      WriteLog(".. WinExec failed, error " + std::to_string(GetLastError()));
    // Messages keep flowing while the new process starts; then WM_DESTROY ends this agent.
    WaitPumping(AfterRestartPauseMs, 0);
    WriteLog(".. PostMessage(WM_DESTROY)");
    if (MainWindow()) PostMessageA(MainWindow(), WM_DESTROY, 0, 0);
  }
  WriteLog(".. ReStartAutoUpdateExe() - End");
}

void AutoUpdateTimerTick() {
  // Boxes and pauses inside a tick keep messages flowing, so a timer message can arrive mid-tick;
  // the flag makes it return at once.
  if (TickBusy()) return;
  SetTickBusy(true);

  // An INFO-only request takes the whole tick: the counters are not stepped and no shot is
  // considered.
  if (InfoDownloadRequested()) {
    DebugLine("-------------- JustDownloadInfoFile ---------------");
    SetInfoDownloadRequested(false);
    JustDownloadInfoFile();
  } else {
    UseOriginalBoxFont();
    SetAgentState(AgentActivity::Idle);
    const TickStep step = StepCounters();
    // The quit is only posted; the rest of this tick still runs.
    if (step.postQuit) PostQuitMessage(0);
    DebugTrace(" AutoUpdateTimerCount=" + std::to_string(AutoUpdateTimerCount()));
    if (step.considerShots) {
      RefreshTestMode(false);
      int status = GetShotTimeStatus();
      DebugTrace(" ShotTimeStatus=" + std::to_string(status));
      // Cleared before the question, so a No still uses up the once-per-run shot.
      if (status == ShotOncePerRun) SetShotAllowed(false);
      if (status >= ShotDue && (CheckMode() == CheckKind::Interactive || ConfirmBeforeProbe())) ConfirmShot(status);
      if (status >= ShotDue) PerformShot();
    }
    // Interactive mode lasts one tick and falls back to scheduled after its shot.
    if (CheckMode() == CheckKind::Interactive) SetCheckMode(CheckKind::Scheduled);
  }

  // Both branches end here, so the busy flag is always cleared and the next tick can run.
  SetAgentState(AgentActivity::Idle);
  SetTickBusy(false);
}

std::int32_t AnswerControllerQuery(std::uint32_t type, std::int32_t value) {
  // The file accessors are built fresh for each query. A write of value -1 to the interval is
  // sign-extended to 64-bit -1, which never schedules a shot.
  return AnswerQueryWith(type, value, OwnQueryFiles());
}

}  // namespace kv
