/*
 * Turns the INFO file's shut-down method text into a ShutDownMethod and builds the update
 * questions and notices from the ORIGINAL file's texts s11..s20, each with PROG_NAME filled in.
 * Also builds the setup switch that names the INFO file and the product's quoted restart command.
 */
#include "agent/perform_update.h"

#include "agent/update_info.h"
#include "system/file_rules.h"
#include "system/text.h"

namespace kv {

// A text that differs in any way, such as "using WM_CLOSE" in lower case, falls through to
// WaitOnly: nothing is sent to the product, but it is still waited for.
ShutDownMethod ParseShutDownMethod(const std::string& text) {
  if (text == "Issue a Message Box") return ShutDownMethod::MessageBox;
  if (text == "Using WM_CLOSE") return ShutDownMethod::Close;
  if (text == "Using WM_QUIT") return ShutDownMethod::Quit;
  if (text == "Using Terminate Process") return ShutDownMethod::Terminate;
  if (text == "Don't Shut Down") return ShutDownMethod::DontShutDown;
  return ShutDownMethod::WaitOnly;
}

bool ShutDownWaits(ShutDownMethod method) { return method != ShutDownMethod::DontShutDown; }

std::string ReplaceProgName(const std::string& text, const std::string& name) {
  return ReplaceAll(text, "PROG_NAME", name, false);
}

std::string DownloadText(const UpdateTexts& texts, bool installQuestionFollows, bool forced,
                         const std::string& programName) {
  // The second part is chosen by two flags, for example forced with an install question following
  // gives s11 + s19, and neither flag gives s11 + s12.
  const std::string& second = forced ? (installQuestionFollows ? texts.s19 : texts.s18)
                                     : (installQuestionFollows ? texts.s13 : texts.s12);
  return ReplaceProgName(texts.s11 + second, programName);
}

std::string InstallText(const UpdateTexts& texts, bool forced, const std::string& programName) {
  return ReplaceProgName(forced ? texts.s20 : texts.s14, programName);
}

std::string CloseRequestText(const UpdateTexts& texts, const std::string& program) {
  // The program path is unquoted and trimmed before its file-name part is taken, so a quoted path
  // with blanks still yields just the file name.
  return ReplaceProgName(texts.s15, FileNamePart(UnquoteTrimmed(program, false)));
}

std::string FinishText(const UpdateTexts& texts, const std::string& programName,
                       bool askRestart) {
  const std::string finish = ReplaceProgName(texts.s16, programName);
  // s17 is appended after the replacement, so a PROG_NAME inside s17 stays as it is.
  return askRestart ? finish + texts.s17 : finish;
}

std::string OriginalInfoSwitch(const std::string& infoFilePath) {
  return "/OriginalInfoFile=\"" + infoFilePath + "\"";
}

std::string RestartCommandLine(const std::string& program) {
  return "\"" + UnquoteTrimmed(program, false) + "\"";
}

}  // namespace kv
