// Fetching the agent's three files from a web address or a drive/network folder: the
// INFO file into the agent's folder, UPDATE and INFORM into the agent's download folder;
// with test mode, the status line, the progress animation, the error-page check for
// INFO, and the token (and optional SHA-256) check for UPDATE and INFORM. No state
// between calls. Used by the cycle, update and inform.
#pragma once

#include <string>

namespace kv {

// The agent's three files; the numbers are those of the status texts s31..s33.
enum class DownloadKind { Info = 1, Update = 2, Inform = 3 };

// baseLocation: a web address without the trailing "/" or a folder without the trailing
// "\"; only the file-name part of fileName is used. errorText is cleared first and gets
// the transfer error or the error-page message. True only when the file now lies in its
// place (INFO: AgentFolder, UPDATE and INFORM: DownloadFolder) and passed its checks.
bool DownloadFileAU(const std::string& baseLocation, const std::string& fileName, DownloadKind kind,
                    std::string& errorText);
// The file carries the agent's own secret token (an UPDATE file in its package descriptor,
// an INFORM file in its text); an INFO file is refused.
bool CheckSecretToken(const std::string& file, DownloadKind kind);
// The status line for a download of kind (texts s31..s33) in the MsgBox font.
void ShowDownloadStatus(DownloadKind kind);
// Removes the download folder when nothing is left in it (a partial file for the next
// attempt, or an INFORM file, keeps it). Called when an update or inform round ends.
void RemoveEmptyDownloadFolder();

}  // namespace kv
