// Rules of carrying out an update that need no system: the shut-down methods of the INFO
// file, the texts of the questions and notices with PROG_NAME filled in, the switch that
// points the update setup at the INFO file and the product's restart command. No state.
// Used by PerformAutoUpdate (perform_update_win.h).
#pragma once

#include <string>

namespace kv {

// NewSetup/ShutDownMethod, matched exactly (case-sensitive); any other text is WaitOnly.
enum class ShutDownMethod {
  MessageBox,    // "Issue a Message Box": ask again and again until the product has ended
  Close,         // "Using WM_CLOSE"
  Quit,          // "Using WM_QUIT"
  Terminate,     // "Using Terminate Process"
  DontShutDown,  // "Don't Shut Down": nothing, not even the wait
  WaitOnly,      // anything else (empty included): no action, but the wait
};

ShutDownMethod ParseShutDownMethod(const std::string& text);
// Every method but "Don't Shut Down" waits until the product no longer runs.
bool ShutDownWaits(ShutDownMethod method);

// The agent's texts s11..s20 as read from the ORIGINAL file.
struct UpdateTexts {
  std::string s11, s12, s13, s14, s15, s16, s17, s18, s19, s20;
};

// Every exact (case-sensitive) "PROG_NAME" replaced by name.
std::string ReplaceProgName(const std::string& text, const std::string& name);

// s11 with s13 (an install question follows) or s12; when the download notice is forced,
// s11 with s19 or s18 instead. PROG_NAME becomes programName.
std::string DownloadText(const UpdateTexts& texts, bool installQuestionFollows, bool forced,
                         const std::string& programName);
// s14, or s20 when the install notice is forced; PROG_NAME becomes programName.
std::string InstallText(const UpdateTexts& texts, bool forced, const std::string& programName);
// s15 with PROG_NAME replaced by the file-name part of the product's program path.
std::string CloseRequestText(const UpdateTexts& texts, const std::string& program);
// The finish message: s16 with PROG_NAME replaced, followed by s17 unchanged when the
// restart question is asked.
std::string FinishText(const UpdateTexts& texts, const std::string& programName,
                       bool askRestart);

// "/OriginalInfoFile=" with the INFO file's path in double quotes.
std::string OriginalInfoSwitch(const std::string& infoFilePath);
// The product's program as a command line: its path (without surrounding quotes or blanks)
// in double quotes, so that a path with blanks cannot start another program.
std::string RestartCommandLine(const std::string& program);

}  // namespace kv
