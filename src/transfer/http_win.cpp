#include "transfer/http_win.h"

#include <wininet.h>

#include <optional>
#include <vector>

#include "system/debug_channel.h"
#include "system/file_access.h"
#include "system/files_win.h"
#include "system/handles_win.h"
#include "system/pacing_win.h"
#include "system/sysinfo_win.h"
#include "system/system_libraries_win.h"
#include "system/text.h"
#include "system/utils_win.h"
#include "transfer/http_rules.h"
#include "transfer/transfer_state.h"

namespace kv {
namespace {

// ---- WinINet, bound at run time ---------------------------------------------------
// Each wrapper returns 0 (failure, a null handle) without calling anything when the
// library or its entry point cannot be had, and tries again on the next call.

const char WinINetLibrary[] = "WinINet.dll";

HMODULE winInet = nullptr;

struct WinINetEntry {
  const char* name;
  FARPROC address;
};

enum WinINetProc { GetConnectedState, CloseHandleProc, OpenProc, OpenUrlProc, QueryInfoProc, ReadFileProc, ProcCount };

WinINetEntry entries[ProcCount] = {
    {"InternetGetConnectedState", nullptr}, {"InternetCloseHandle", nullptr},
    {"InternetOpenA", nullptr},             {"InternetOpenUrlA", nullptr},
    {"HttpQueryInfoA", nullptr},            {"InternetReadFile", nullptr},
};

template <typename Function>
Function Bound(WinINetProc proc) {
  WinINetEntry& entry = entries[proc];
  if (!entry.address) {
    if (!winInet) winInet = LoadSystemLibrary(WinINetLibrary);
    if (winInet) entry.address = GetProcAddress(winInet, entry.name);
  }
  return reinterpret_cast<Function>(entry.address);
}

BOOL GetConnectedStateBound(DWORD* flags) {
  auto function = Bound<decltype(&InternetGetConnectedState)>(GetConnectedState);
  return function ? function(flags, 0) : FALSE;
}

void CloseInternetHandle(HINTERNET handle) {
  if (!handle) return;
  auto function = Bound<decltype(&InternetCloseHandle)>(CloseHandleProc);
  if (function) function(handle);
}

// A session with the system's proxy settings.
HINTERNET OpenSession(const char* agent) {
  auto function = Bound<decltype(&InternetOpenA)>(OpenProc);
  return function ? function(agent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0) : nullptr;
}

HINTERNET OpenUrl(HINTERNET session, const std::string& url, const std::string& headers,
                  DWORD flags) {
  auto function = Bound<decltype(&InternetOpenUrlA)>(OpenUrlProc);
  if (!function || !session) return nullptr;
  return function(session, url.c_str(), headers.empty() ? nullptr : headers.c_str(),
                  static_cast<DWORD>(headers.size()), flags, 0);
}

bool QueryInfo(HINTERNET request, DWORD query, void* buffer, DWORD size) {
  auto function = Bound<decltype(&HttpQueryInfoA)>(QueryInfoProc);
  return function && function(request, query, buffer, &size, nullptr);
}

bool ReadInternetFile(HINTERNET request, void* buffer, DWORD size, DWORD* got) {
  auto function = Bound<decltype(&InternetReadFile)>(ReadFileProc);
  *got = 0;
  return function && function(request, buffer, size, got);
}

// ---- Response headers --------------------------------------------------------------

// Content-Length as the signed 32-bit number it is read into; -1 when missing.
std::int64_t QueryContentLength(HINTERNET request) {
  DWORD length = 0xFFFFFFFFu;
  QueryInfo(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, sizeof length);
  return static_cast<std::int32_t>(length);
}

std::uint32_t QueryLastModified(HINTERNET request) {
  SYSTEMTIME date = {};
  if (!QueryInfo(request, HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_SYSTEMTIME, &date,
                 sizeof date))
    return 0;
  return PackedServerDate(date.wYear, date.wMonth, date.wDay, date.wHour, date.wMinute,
                          date.wSecond);
}

std::uint32_t QueryStatusCode(HINTERNET request) {
  DWORD status = 0;
  if (!QueryInfo(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                 sizeof status))
    return 0;
  return status;
}

std::string QueryText(HINTERNET request, DWORD query) {
  char buffer[256] = {};
  if (!QueryInfo(request, query, buffer, sizeof buffer - 1)) return std::string();
  return buffer;
}

// ---- Pieces of a transfer ----------------------------------------------------------

// Flags of the main request: a file may come from the cache once checked against the
// server; a download into memory always comes from the server.
constexpr DWORD FileRequestFlags = INTERNET_FLAG_RESYNCHRONIZE;
constexpr DWORD MemoryRequestFlags = INTERNET_FLAG_RELOAD;
// A range answer is never served from or written to the cache.
constexpr DWORD RangeRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE;

// Deletes the partial files of targetFile left by other server versions: its name, a dot
// and a number. A wider mask would take the agent's own files with it (a target named
// "Product" beside "Product.info" and "Product.original").
void DeleteStalePartialFiles(const std::string& targetFile) {
  const std::size_t slash = targetFile.find_last_of("\\/:");
  const std::string folder = slash == std::string::npos ? "" : targetFile.substr(0, slash + 1);
  const std::string targetName = targetFile.substr(folder.size());
  WIN32_FIND_DATAA found;
  const FindHandle search(FindFirstFileA((targetFile + ".*").c_str(), &found));
  if (!search) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        IsPartialFileNameOf(targetName, found.cFileName))
      DeleteOneFile(folder + found.cFileName);
  } while (FindNextFileA(search.get(), &found));
}

// Opens the url once and closes it again, so that the real request finds the name
// resolved and the connection warm. Nothing of it is read.
void PrimeUrl(const std::string& url, const char* agent) {
  HINTERNET session = OpenSession(agent);
  if (!session) return;
  // Asks for the first byte only: a plain request is answered with the whole file,
  // which the server sends although nobody reads it.
  CloseInternetHandle(OpenUrl(session, url, ProbeRequestHeader, RangeRequestFlags));
  CloseInternetHandle(session);
}

// The start of a response body, for the error-page check.
std::string ReadBodyStart(HINTERNET request) {
  std::string body;
  char buffer[4096];
  DWORD got = 0;
  while (body.size() < ErrorPageProbeSize &&
         ReadInternetFile(request, buffer, sizeof buffer, &got) && got > 0)
    body.append(buffer, got);
  return body.substr(0, ErrorPageProbeSize);
}

// A request for the file from byte done on, accepted only when the server answers 206
// with exactly that range of the same version; otherwise null.
HINTERNET OpenRestRequest(HINTERNET session, const std::string& url, std::int64_t done,
                          std::int64_t length, std::uint32_t packedDate) {
  HINTERNET ranged = OpenUrl(session, url, RangeRequestHeader(done), RangeRequestFlags);
  if (!ranged) return nullptr;
  const bool granted = ClassifyHttpStatus(QueryStatusCode(ranged)) == HttpStatusClass::Partial &&
                       ContentRangeMatches(QueryText(ranged, HTTP_QUERY_CONTENT_RANGE), done,
                                           length) &&
                       QueryLastModified(ranged) == packedDate;
  DebugTrace(" HTTP_DownloadFile_Incremental resume at " + std::to_string(done) + ": " +
             BoolText(granted));
  if (granted) return ranged;
  CloseInternetHandle(ranged);
  return nullptr;
}

// What a download to a file starts from: the bytes already in the partial file when
// the server hands out the rest (request is then the range request), else 0 with every
// partial file of the target gone.
std::int64_t PrepareResume(HINTERNET session, HINTERNET& request, const std::string& url,
                           const std::string& targetFile, const std::string& partial,
                           std::int64_t length, std::uint32_t packedDate) {
  if (!FileIsThere(partial)) {
    DeleteStalePartialFiles(targetFile);  // partial files of other server versions
    return 0;
  }
  const std::int64_t done = FileSizeByName(partial);
  if (done == length || done == 0) return done;
  if (done < length) {
    HINTERNET rest = OpenRestRequest(session, url, done, length, packedDate);
    if (rest) {
      CloseInternetHandle(request);
      request = rest;
      return done;
    }
  }
  // Longer than the file, or no range granted: appending the whole file would corrupt it.
  DeleteOneFile(partial);
  return 0;
}

// Reads chunk by chunk, each read after a 2 ms wait that keeps the windows alive, into
// the partial file or content; ends at the end of the data, on a read or write error,
// or when DownloadAbort is set. Returns the byte count done. The partial file stays open
// for the whole transfer (an open and a close for each chunk cost more than its read
// under Wine); each chunk is in the file as soon as it is written, so an interrupted
// transfer leaves what it received.
std::int64_t ReadChunks(HINTERNET request, const std::string& partial, std::string& content,
                        std::int64_t length, std::int64_t done, ProgressCallback progress) {
  const std::int64_t chunk = ChunkSize(length);
  std::string text = FormatTransferProgress(true, length, done, 0, GetTickCount());
  if (progress)
    progress(0, 0, ProgressMaximum(length, chunk), ProgressPosition(done, chunk), 1, text);
  std::vector<char> buffer(MaxChunkSize);
  std::optional<FileWriter> file;
  if (!partial.empty()) file.emplace(partial, true);
  const FineTimerScope fineTimer;
  bool more = true;
  while (more) {
    if (TransferFullSpeed()) {
      PumpMessages(0);
    } else {
      PacedWait(2);
    }
    DWORD got = 0;
    const bool read = ReadInternetFile(request, buffer.data(), static_cast<DWORD>(chunk), &got);
    bool stored = true;
    if (read && got > 0) {
      // A failed write must end the transfer: a later piece after a gap would corrupt it.
      if (file) {
        stored = file->Write(buffer.data(), got);
      } else {
        content.append(buffer.data(), got);
      }
      if (stored) done += got;
    }
    text = FormatTransferProgress(false, length, done, got, GetTickCount());
    if (read && got > 0 && progress) progress(1, 0, 0, 0, 0, text);
    more = read && got > 0 && stored && !DownloadAbort();
  }
  return done;
}

// Puts a complete partial file in place of targetFile: the one step that replaces an
// older file of that name.
bool MovePartialIntoPlace(const std::string& partial, const std::string& targetFile) {
  return MoveFileExA(partial.c_str(), targetFile.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

// Everything after the url was opened: headers, checks, resume, the transfer and its end.
std::string TransferResponse(HWND window, HINTERNET session, HINTERNET& request,
                             const std::string& url, const std::string& targetFile,
                             std::string& content, ProgressCallback progress) {
  const std::int64_t length = QueryContentLength(request);
  const std::uint32_t packedDate = QueryLastModified(request);
  DebugLine("HTTP_DownloadFile_Incremental FileSize=" + std::to_string(length) + "  " +
            MaskUrlCredentials(url));
  // An error status carries the server's message, never the file.
  if (ClassifyHttpStatus(QueryStatusCode(request)) == HttpStatusClass::Failure)
    return CheckHttpErrorPage(ReadBodyStart(request), url, FileNotFoundText(url), false);
  if (length <= 0) return FileNotFoundText(url);
  const bool toFile = !targetFile.empty();
  if (!toFile && length > MaxMemoryDownload) return TooLargeText(url, length);

  if (window) ShowWindow(window, SW_SHOW);
  const std::string partial = toFile ? PartialFileName(targetFile, length, packedDate) : "";
  std::int64_t done = 0;
  if (toFile) done = PrepareResume(session, request, url, targetFile, partial, length, packedDate);
  if (done < length) done = ReadChunks(request, partial, content, length, done, progress);

  if (DownloadAbort()) return DownloadAbortedText;
  if (!toFile) return done == length ? std::string() : IncompleteDownloadText(url);
  // The partial file stays for the next attempt unless it is complete.
  if (FileSizeByName(partial) != length || !FileIsThere(partial)) return IncompleteDownloadText(url);
  return MovePartialIntoPlace(partial, targetFile) ? std::string() : IncompleteDownloadText(url);
}

}  // namespace

bool HTTP_DownloadFile_Incremental(HWND window, const std::string& url,
                                   const std::string& targetFile, std::string& content,
                                   ProgressCallback progress, std::string& errorText) {
  WaitPumping(100, 0);
  errorText.clear();
  content.clear();
  // The target is left alone until a complete download replaces it: a failed fetch
  // (a 404 of a mistaken or forged INFO file) deletes nothing.
  PrimeUrl(url, "HTTP_Connect_2");

  HINTERNET session = OpenSession("HTTP_Connect_3");
  HINTERNET request = nullptr;
  if (!session) {
    errorText = WinINetInitErrorText;
  } else {
    request = OpenUrl(session, url, "",
                      targetFile.empty() ? MemoryRequestFlags : FileRequestFlags);
    if (!request) {
      errorText = OpenUrlErrorText(url);
    } else {
      errorText = TransferResponse(window, session, request, url, targetFile, content, progress);
    }
  }
  CloseInternetHandle(request);
  CloseInternetHandle(session);
  if (!errorText.empty()) {
    content.clear();
    DebugTrace(" HTTP_DownloadFile_Incremental: " + errorText);
  }
  return errorText.empty();
}

std::int64_t HTTP_GetFileSize(const std::string& url) {
  PrimeUrl(url, "HTTP_Connect_2");
  HINTERNET session = OpenSession("HTTP_Connect_2");
  // The first byte only, so that the server answers without the file; the size is
  // the total of its Content-Range (or the length of a server that ignores ranges).
  HINTERNET request = OpenUrl(session, url, ProbeRequestHeader, RangeRequestFlags);
  std::int64_t length = -1;
  if (request) {
    length = ProbedFileSize(QueryStatusCode(request), QueryText(request, HTTP_QUERY_CONTENT_RANGE),
                            QueryContentLength(request));
    DebugLine("HTTP_GetFileSize=" + std::to_string(length) + "  " + MaskUrlCredentials(url));
  }
  CloseInternetHandle(request);
  CloseInternetHandle(session);
  return length;
}

bool IsInternetConnected(std::string& errorText) {
  errorText.clear();
  DWORD flags = 0;
  if (GetConnectedStateBound(&flags)) return true;
  errorText = LastErrorText();
  return false;
}

bool IsInternetConnected() {
  std::string ignored;
  return IsInternetConnected(ignored);
}

std::string CheckHttpErrorPage(const std::string& fileName, const std::string& content,
                               const std::string& url, const std::string& initialText,
                               bool iisAdvice) {
  const std::string probe = !fileName.empty() && FileIsThere(fileName)
                                ? ReadFileToString(fileName, ErrorPageProbeSize)
                                : content;
  return CheckHttpErrorPage(probe, url, initialText, iisAdvice);
}

void ReleaseWinINet() {
  if (winInet) FreeLibrary(winInet);
  winInet = nullptr;
  for (WinINetEntry& entry : entries) entry.address = nullptr;
}

}  // namespace kv
