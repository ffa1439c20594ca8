// HTTP transfers over WinINet, bound at run time so the stub starts where the library is
// missing: resumable downloads to a file or into memory, size queries, the connection test.
// State: the WinINet module and its entry points until ReleaseWinINet.
// Flows: web stub (InternetDownload), agent (DownloadFileAU, eligibility, update cycle).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "ui/download_progress_win.h"  // ProgressCallback

namespace kv {

// Downloads url into targetFile, or into content when targetFile is empty. A file
// download goes through a partial file named after the server's size and date, resumes
// it with a range request where the server grants one (else starts over), and renames it
// to targetFile once complete. window (may be null) is shown once the transfer is known
// to be non-empty; progress (may be null) is reset and stepped per chunk. errorText is
// empty on success: then targetFile holds exactly the server's file, or content exactly
// Content-Length bytes. A stale targetFile is deleted first, so after a failure none is
// left. Returns errorText.empty().
bool HTTP_DownloadFile_Incremental(HWND window, const std::string& url,
                                   const std::string& targetFile, std::string& content,
                                   ProgressCallback progress, std::string& errorText);

// Content length of the file at url, or -1 (unreachable, no length, an error status).
std::int64_t HTTP_GetFileSize(const std::string& url);

// Whether the system reports an Internet connection; when not, errorText holds the
// system's text for the last error.
bool IsInternetConnected(std::string& errorText);
bool IsInternetConnected();

// CheckHttpErrorPage (http_rules.h) of the first 10,000 bytes of fileName when it is
// given and exists, else of content.
std::string CheckHttpErrorPage(const std::string& fileName, const std::string& content,
                               const std::string& url, const std::string& initialText,
                               bool iisAdvice);

// Unloads WinINet; called once when the main window's run ends.
void ReleaseWinINet();

}  // namespace kv
