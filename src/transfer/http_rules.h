// Rules of the HTTP transfers that need no network: partial-file names, chunk and
// progress arithmetic, the progress text with its rate window, status classes, range
// answers, the error-page check, credential masking and the error texts.
// State: the rate window of FormatTransferProgress. Used by http_win.cpp (web stub, agent).
#pragma once

#include <cstdint>
#include <string>

namespace kv {

// ---- Error texts (mark-up, shown in message boxes) --------------------------
extern const char WinINetInitErrorText[];  // Unable to initialize "WinINet.dll"
extern const char DownloadAbortedText[];   // Download Aborted
std::string OpenUrlErrorText(const std::string& url);     // Unable to open Internet Connection ...
std::string FileNotFoundText(const std::string& url);     // url, "<P><P>File Not Found !"
std::string IncompleteDownloadText(const std::string& url);  // Download Incomplete ...
// url, "<P><P>File Too Large: ", the length, " Bytes (at most 1048576)"
std::string TooLargeText(const std::string& url, std::int64_t contentLength);

// A download into memory (an INFO file) announcing more than this is refused before
// anything is read or allocated; the agent's INFO and INFORM files obey the same bound.
constexpr std::int64_t MaxMemoryDownload = 1048576;

// ---- Addresses ----------------------------------------------------------------
// The address with the password of "user:password@host" replaced by "***", so it can be
// logged and shown; an address without credentials comes back unchanged.
std::string MaskUrlCredentials(const std::string& url);

// ---- Partial files and chunks -------------------------------------------------
// targetFile, ".", and the signed 32-bit sum of the length's low 32 bits and the packed
// DOS date-time of Last-Modified (0 when unknown): a new server version, a new name.
std::string PartialFileName(const std::string& targetFile, std::int64_t contentLength,
                            std::uint32_t packedDate);
// True when fileName (a name without folder) is a partial file of targetName: the target's
// name (ignoring case), ".", and a decimal number with an optional "-". Only such files are
// cleared as stale, never other files that merely start with the target's name.
bool IsPartialFileNameOf(const std::string& targetName, const std::string& fileName);
// The packed DOS date-time of a Last-Modified date (fields as the server sent them);
// 0 when the date is missing (all zero) or cannot be packed (before 1980, after 2107,
// or a field out of range).
std::uint32_t PackedServerDate(int year, int month, int day, int hour, int minute, int second);
constexpr std::int64_t MaxChunkSize = 10240;
// A tenth of the length, at most MaxChunkSize, and never below one byte.
std::int64_t ChunkSize(std::int64_t contentLength);
// numerator / denominator rounded to the nearest integer, halves to even (denominator > 0).
std::int64_t RoundHalfEven(std::int64_t numerator, std::int64_t denominator);
// Main bar range for a transfer: the number of chunks plus one.
std::int64_t ProgressMaximum(std::int64_t contentLength, std::int64_t chunk);
std::int64_t ProgressPosition(std::int64_t done, std::int64_t chunk);

// ---- Progress text ------------------------------------------------------------
constexpr int RateWindowSize = 5;
// "done/total Bytes   " and, once time has passed, the rate over the last five reads
// ("12.50 KB/Sec"). reset clears the window and fills its ticks with nowTick.
std::string FormatTransferProgress(bool reset, std::int64_t total, std::int64_t done,
                                   std::int64_t lastRead, std::uint32_t nowTick);

// ---- Status and ranges --------------------------------------------------------
enum class HttpStatusClass {
  Unknown,  // no status could be read (0): judged by the content length alone
  Whole,    // 2xx other than 206: the whole file follows
  Partial,  // 206: the requested range follows
  Failure,  // everything else: the body is the server's message, never the file
};
HttpStatusClass ClassifyHttpStatus(std::uint32_t status);
// The request header that asks for the file from byte done on (CR LF ended).
std::string RangeRequestHeader(std::int64_t done);
// True when a Content-Range value ("bytes N-M/T") answers a request from done of a
// file of total bytes: N = done, M = total - 1, T = total.
bool ContentRangeMatches(const std::string& contentRange, std::int64_t done, std::int64_t total);
// A size probe asks for the first byte only (ProbeRequestHeader), so that the server
// answers without the file. The file's size from its answer: the total of a 206's
// Content-Range ("bytes 0-0/T"), the Content-Length of a 200 (a server that ignores
// ranges), otherwise -1.
extern const char ProbeRequestHeader[];
std::int64_t ProbedFileSize(std::uint32_t status, const std::string& contentRange,
                            std::int64_t contentLength);

// ---- Error pages --------------------------------------------------------------
constexpr std::size_t ErrorPageProbeSize = 10000;  // bytes of a file that are examined
// initialText, or the 404 text when content is an HTML page with a title (or a title
// holding "404"); with iisAdvice and "IIS" in the content the MIME-type advice follows.
std::string CheckHttpErrorPage(const std::string& content, const std::string& url,
                               const std::string& initialText, bool iisAdvice);

}  // namespace kv
