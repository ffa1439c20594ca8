#include "package/setup_run_win.h"

#include "package/exit_codes.h"
#include "package/extract_win.h"
#include "package/own_package_win.h"
#include "package/setup_rules.h"
#include "package/temp_folders_win.h"
#include "system/debug_channel.h"
#include "system/file_access.h"
#include "system/file_rules.h"
#include "system/files_win.h"
#include "system/folders_win.h"
#include "system/log.h"
#include "system/process_win.h"
#include "system/sysinfo_win.h"
#include "system/utils_win.h"
#include "ui/download_progress_win.h"
#include "ui/main_window_win.h"
#include "ui/message_boxes_win.h"
#include "ui/status_text_win.h"

namespace kv {
namespace {

int runsActive = 0;  // SetupRun calls under way (the update's runs as well as the job's)

// ---- Language texts ---------------------------------------------------------
// The package's language table, with the built-in English defaults.
std::string LangText(const TGFileInfo& info, const std::string& key,
                     const std::string& defaultText) {
  return info.GetLangString(key, defaultText);
}
int LangCharset(const TGFileInfo& info) { return info.GetLangCharset(); }
int LangFontSize(const TGFileInfo& info) { return info.GetLangFontSize(); }
std::string LangFontName(const TGFileInfo& info) { return info.GetLangFontName(); }

const char BadChecksumText[] =
    "Bad CRC!<P>This indicates that your setup file might be corrupted...";
const char DiskPromptDefault[] = "Please insert <B>DISK #<DISK_NUM></B> and press OK to continue";

TempSpaceTexts LanguageTempSpaceTexts(const TGFileInfo& info) {
  const TempSpaceTexts defaults = TempSpaceDefaults();
  return {LangText(info, "s2", defaults.notice), LangText(info, "s3", defaults.limited),
          LangText(info, "s4", defaults.required), LangText(info, "s5", defaults.available),
          LangText(info, "s6", defaults.question)};
}

// ---- The engine contract ------------------------------------------------------
std::string SuccessAtom(const std::string& token) { return SuccessAtomName + token; }

void DeleteAtomWhilePresent(const std::string& name) {
  for (int i = 0; i < 1000; ++i) {
    const ATOM atom = GlobalFindAtomA(name.c_str());
    if (!atom) return;
    GlobalDeleteAtom(atom);
  }
}

// A leftover of an earlier run with the same thread id would make "atom gone"
// unreliable: clear it first. False when the atom cannot be added.
bool AddSuccessAtom(const std::string& name) {
  DeleteAtomWhilePresent(name);
  return GlobalAddAtomA(name.c_str()) != 0;
}

// An engine whose manifest asks for more rights than this process has: started again
// through the shell with an elevation request, keeping its process handle for the wait
// and the exit code. commandLine is the quoted engine path and its parameters.
UniqueHandle StartElevated(const std::string& commandLine, int showCommand) {
  const std::size_t close = commandLine.find('"', 1);
  if (commandLine.empty() || commandLine[0] != '"' || close == std::string::npos)
    return UniqueHandle();
  const std::string file = commandLine.substr(1, close - 1);
  const std::string parameters = Trim(commandLine.substr(close + 1));
  SHELLEXECUTEINFOA info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
  info.lpVerb = "runas";
  info.lpFile = file.c_str();
  info.lpParameters = parameters.c_str();
  info.nShow = showCommand;
  if (!ShellExecuteExA(&info)) return UniqueHandle();
  return UniqueHandle(info.hProcess);
}

constexpr DWORD ElevationRequired = 740;  // ERROR_ELEVATION_REQUIRED, missing in some headers

UniqueHandle StartEngine(const std::string& commandLine, int showCommand) {
  UniqueHandle process = StartProcess(commandLine, showCommand);
  if (!process && GetLastError() == ElevationRequired) {
    DebugTrace(" ==== the engine asks for elevation: started again with runas");
    process = StartElevated(commandLine, showCommand);
  }
  return process;
}

// The one-second waits between the steps of a setup run, there for a user watching
// the window; a package built with NoPauses skips them.
void FixedPause(bool pauses) {
  if (pauses) WaitPumping(1000, 1);
}

// Starts the engine and waits for it and its dialogs; true when it removed the atom.
bool RunEngine(const std::string& destFolder, const std::string& runEntry,
               const std::string& extraParameters, bool foreground, EngineKind kind,
               bool pauses) {
  const std::string token = ThreadToken(GetCurrentThreadId());
  const std::string commandLine = EngineCommandLine(destFolder, runEntry, extraParameters, token,
                                                    ExePath(), ThisIs_AutoUpdateProg(), kind);
  DebugTrace(" ==== WinExec(Engine.exe) >>" + commandLine + "<<");

  const std::string atom = SuccessAtom(token);
  const bool atomAdded = AddSuccessAtom(atom);
  UniqueHandle process = StartEngine(commandLine, foreground ? SW_SHOW : SW_HIDE);
  const bool started = static_cast<bool>(process);
  if (MainWindow()) ShowWindow(MainWindow(), SW_HIDE);
  FixedPause(pauses);
  if (process) {
    WaitForProcess(process.get());
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    process.reset();
    SetStubExitCode(static_cast<int>(code));
  } else {
    DebugTrace(" ==== WinExec failed: " + commandLine);
    SetStubExitCode(ExitEngineNotStarted);
  }
  WaitWhileWindowExists(DialogClassName + token, "");
  FixedPause(pauses);
  const bool completed = started && atomAdded && !GlobalFindAtomA(atom.c_str());
  DeleteAtomWhilePresent(atom);
  return completed;
}

void ShowBadPackage(const TGFileInfo& info) {
  ShowError(OwnerCode(0), LangText(info, "s7", BadChecksumText), LangText(info, "Error", "Error"),
            LangText(info, "BtnText", ""), LangCharset(info));
}

// The stub's own exit code for an extraction that stopped short.
int ExitCodeFor(ExtractStop stop) {
  switch (stop) {
    case ExtractStop::ChecksumFailed: return ExitChecksumFailed;
    case ExtractStop::Damaged: return ExitPackageDamaged;
    case ExtractStop::Cancelled: return ExitUserCancelled;
    case ExtractStop::WriteFailed: return ExitWriteFailed;
    case ExtractStop::None: break;
  }
  return ExitSuccess;
}

}  // namespace

bool SetupRunUnderWay() { return runsActive > 0; }

bool EnoughSpace(const std::string& folder, const TGFileInfo& info) {
  return IsExistingFolder(folder) && info.SpaceNeeded(folder) < DiskFreeSpace(folder);
}

bool AskTempSpace(const std::string& folder, const std::string& packagePath,
                  const TGFileInfo& info) {
  const std::string text =
      TempSpaceQuestion(LanguageTempSpaceTexts(info), info.ShowTempNotice(), folder,
                        info.SpaceNeeded(folder), DiskFreeSpace(folder));
  if (text.empty()) return true;
  return AskYesNo(OwnerCode(0), text, LangText(info, "Confirm", "Confirm"),
                  LangText(info, "BtnText", ""), LangCharset(info));
}

namespace {

// The setup run itself; SetupRun counts it as under way.
bool ExtractAndRun(const std::string& destFolder, const std::string& packagePath,
                   const std::string& agentName, const std::string& extraParameters,
                   bool foreground) {
  TGFileInfo info(packagePath);
  if (info.ShowActivityBar()) ShowActivityBarControl();
  SetStatusText(StatusLabel(), LangText(info, "s1", "Extracting Files..."), LangFontName(info),
                LangFontSize(info), LangCharset(info));

  std::string dest = destFolder;
  if (!EnoughSpace(dest, info) && FindAltTempRoot() && !GetAltTempFolder().empty()) {
    dest = GetAltTempFolder();
  }
  DebugLine(std::string("========= ForegroundOp=") + BoolText(foreground) + " ==========");

  bool completed = false;
  if (dest.empty()) {
    // No new private folder could be made: never extract into a guessed one.
    ShowError(OwnerCode(0), SystemTempPath() + "<P><P>Unable to create Directory!<P><P>" +
                                LastErrorText());
    SetStubExitCode(ExitWriteFailed);
  } else if (foreground && !AskTempSpace(dest, packagePath, info)) {
    SetStubExitCode(ExitUserCancelled);
  } else {
    ExtractRequest request;
    request.packagePath = packagePath;
    request.destFolder = dest;
    request.agentName = agentName;
    request.progress = DownloadProgress;
    request.diskPrompt = LangText(info, "s8", DiskPromptDefault);
    request.promptCaption = LangText(info, "Attention", "Attention");
    request.buttons = LangText(info, "BtnText", "");
    request.charset = LangCharset(info);
    request.forcePrompt = ForcePrompt();
    request.noPauses = info.NoPauses();
    if (foreground && MainWindow()) ShowWindow(MainWindow(), SW_SHOW);
    FixedPause(!info.NoPauses());

    const ExtractResult extracted = ExtractPackage(request);
    FixedPause(!info.NoPauses());
    if (extracted.stop == ExtractStop::None) {
      if (!extracted.runEntry.empty()) {
        const EngineKind kind = info.ForeignEngine() ? EngineKind::Foreign : EngineKind::Own;
        completed = RunEngine(dest, extracted.runEntry, extraParameters, foreground, kind,
                              !info.NoPauses());
      }
    } else {
      DebugTrace(" ==== SetupRun: extraction stopped, nothing is run");
      SetStubExitCode(ExitCodeFor(extracted.stop));
      if (!extracted.accepted || extracted.stop == ExtractStop::Damaged) ShowBadPackage(info);
    }
  }
  RemoveAltTempFolder();
  return completed;
}

}  // namespace

bool SetupRun(const std::string& destFolder, const std::string& packagePath,
              const std::string& agentName, const std::string& extraParameters, bool foreground) {
  ++runsActive;
  const bool completed = ExtractAndRun(destFolder, packagePath, agentName, extraParameters,
                                       foreground);
  --runsActive;
  return completed;
}

void SpanRelaunch() {
  const std::string exe = ExePath();
  // Without a new setup folder there is nowhere to copy to: "" would put the copy in
  // the root of the current drive.
  const std::string folder = GetSetupTempFolder();
  bool started = false;
  if (!folder.empty()) {
    const std::string copy = TrailingBackslash(folder, true) + "Y_" + FileNamePart(exe);
    const std::string commandLine =
        "\"" + copy + "\" " + SpanRelaunchParameters(CommandTail(), exe);
    DebugTrace(" ==== SpanRelaunch >>" + commandLine + "<<");
    started = CopyFileA(exe.c_str(), copy.c_str(), FALSE) && StartProcess(commandLine, SW_HIDE);
  }
  if (!started) {
    DebugTrace(" ==== SpanRelaunch failed");
    SetStubExitCode(ExitRelaunchFailed);
  }
}

}  // namespace kv
