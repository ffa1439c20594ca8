// The inform: the INFORM file fetched beside the agent (token and optional SHA-256
// checked by the download), its content shown in the notice window, and the announced
// version recorded once the notice was shown.
#include "agent/perform_inform_win.h"
#include "agent/agent_state.h"

#include "agent/agent_messages.h"
#include "agent/inform_file.h"
#include "agent/update_download_win.h"
#include "agent/update_info.h"
#include "agent/update_info_win.h"
#include "system/debug_channel.h"
#include "system/file_rules.h"
#include "system/files_win.h"
#include "system/log.h"
#include "system/process_win.h"
#include "system/text.h"
#include "ui/inform_dlg_win.h"
#include "ui/main_window_win.h"

namespace kv {
namespace {


// DownloadURL_INFORM when it is a web address; anything else would be handed to the
// shell as a program or document, so it is refused (logged) and no button is shown.
std::string NoticeAddress() {
  const std::string address = ReadInfoText(InfoKey::DownloadURL_INFORM);
  if (Trim(address).empty() || IsWebAddress(address)) return address;
  WriteLog("ERROR: DownloadURL_INFORM is not an http:// or https:// address: " + address);
  return std::string();
}

bool FetchInformFile(const std::string& location, const std::string& informName) {
  DebugTrace(" ==== PerformAutoInform-2 ====");
  SetAgentState(AgentActivity::Downloading);
  NotifyController(EventFileDownload, PhaseStart);
  std::string errorText;
  const bool ok = DownloadFileAU(location, informName, DownloadKind::Inform, errorText);
  NotifyController(EventFileDownload, PhaseEnd);
  return ok;
}

bool ShowNotice(const std::string& informName) {
  DebugTrace(" ==== PerformAutoInform-3 ====");
  const InformFileParts parts =
      SplitInformFile(ReadFileToString(DownloadFolder() + FileNamePart(informName)));
  return ShowInformNotice(MainWindow(), GetAutoUpdateText("s34"), GetAutoUpdateText("s35"),
                          parts.content, NoticeAddress(),
                          static_cast<int>(ReadInfoInt(InfoKey::AutoInformW)),
                          static_cast<int>(ReadInfoInt(InfoKey::AutoInformH)), false,
                          ReadOriginalText(OriginalKey::FontName),
                          static_cast<int>(ReadOriginalInt(OriginalKey::FontSize)),
                          static_cast<int>(ReadOriginalInt(OriginalKey::CharSet)));
}

}  // namespace

bool PerformAutoInform() {
  WriteLog("PerformAutoInform() - START ");
  DebugTrace(" ==== PerformAutoInform-1 ====");
  bool result = false;
  const std::string location = ReadInfoText(InfoKey::DownloadURL_UPDATE);
  const std::string informName = ReadInfoText(InfoKey::NameOfInformFile);
  if (!location.empty() && !informName.empty() && FetchInformFile(location, informName) &&
      ShowNotice(informName)) {
    WriteVersionOriginal(ReadInfoInt(InfoKey::VersionNew));
    DebugTrace(" ==== PerformAutoInform-4 ====");
    result = true;
  }
  RemoveEmptyDownloadFolder();
  WriteLog("PerformAutoInform() - END " + BoolText(result));
  return result;
}

}  // namespace kv
