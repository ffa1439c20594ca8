/*
 * Holds the HTTP transfer rules that need no network. Every error text that names an address
 * passes it through MaskUrlCredentials first. A partial file's name comes from PartialFileName,
 * and IsPartialFileNameOf recognises the same shape. ChunkSize sets the step that ProgressMaximum
 * and ProgressPosition divide by with half-even rounding. FormatTransferProgress keeps one
 * five-entry window of ticks and byte counts across calls, so each transfer must start with a
 * reset call. The Content-Range parsers read only digits and single expected characters.
 */
#include "transfer/http_rules.h"

#include "system/file_rules.h"
#include "system/text.h"

namespace kv {
namespace {

// The rate window: tick times and byte counts of the last five progress texts.
std::uint32_t rateTicks[RateWindowSize] = {};
// Both arrays are shared by every call and every transfer; entry 0 is the oldest.
std::uint32_t rateBytes[RateWindowSize] = {};

// Moves every entry one place towards the start and puts value at the end.
void ShiftIn(std::uint32_t (&window)[RateWindowSize], std::uint32_t value) {
  // Drops the oldest entry: {1,2,3,4,5} shifted in with 6 becomes {2,3,4,5,6}.
  for (int i = 0; i + 1 < RateWindowSize; ++i) window[i] = window[i + 1];
  window[RateWindowSize - 1] = value;
}

// Reads a decimal number at pos (moved past it); false when no digit is there.
bool ReadNumber(const std::string& text, std::size_t& pos, std::int64_t& value) {
  const std::size_t start = pos;
  value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    // Stops before value * 10 + 9 could pass INT64_MAX, so an overflowing number counts as no
    // number and the caller's parse fails.
    if (value > (INT64_MAX - 9) / 10) return false;
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  // True only when at least one digit was consumed, so "" or "-" gives false.
  return pos > start;
}

// Consumes exactly one character, and only when it is the expected one.
bool ReadChar(const std::string& text, std::size_t& pos, char expected) {
  if (pos >= text.size() || text[pos] != expected) return false;
  ++pos;
  return true;
}

}  // namespace

// ---- Error texts ----------------------------------------------------------------

const char WinINetInitErrorText[] = "Unable to initialize \"WinINet.dll\"";
const char DownloadAbortedText[] = "Download Aborted";

// Each address-bearing text masks credentials first, so a password never reaches a message box.
std::string OpenUrlErrorText(const std::string& url) {
  return "Unable to open Internet Connection <P>URL: " + MaskUrlCredentials(url);
}

std::string FileNotFoundText(const std::string& url) {
  return MaskUrlCredentials(url) + "<P><P>File Not Found !";
}

std::string IncompleteDownloadText(const std::string& url) {
  return "Download Incomplete <P>URL: " + MaskUrlCredentials(url);
}

std::string TooLargeText(const std::string& url, std::int64_t contentLength) {
  return MaskUrlCredentials(url) + "<P><P>File Too Large: " + std::to_string(contentLength) +
         " Bytes (at most " + std::to_string(MaxMemoryDownload) + ")";
}

// ---- Addresses --------------------------------------------------------------------

std::string MaskUrlCredentials(const std::string& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t hostEnd = url.find_first_of("/?#", hostStart);
  const std::string authority =
      url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  // The last '@' and the first ':' bound the password, so an '@' or ':' inside it is masked as
  // well.
  const std::size_t at = authority.rfind('@');
  if (at == std::string::npos) return url;
  const std::size_t colon = authority.find(':');
  // A colon after the '@' is a port, as in "user@host:8080", which comes back unchanged.
  if (colon == std::string::npos || colon > at) return url;  // a user name alone
  return url.substr(0, hostStart) + authority.substr(0, colon + 1) + "***" +
         authority.substr(at) +
         (hostEnd == std::string::npos ? std::string() : url.substr(hostEnd));
}

// ---- Partial files and chunks ------------------------------------------------------

std::string PartialFileName(const std::string& targetFile, std::int64_t contentLength,
                            std::uint32_t packedDate) {
  // The sum wraps like the signed 32-bit addition that named the files all along.
  const std::uint32_t sum = static_cast<std::uint32_t>(contentLength) + packedDate;
  // Example: length 5000 and date 100 give "file.5100". A sum above 2^31 prints as a negative
  // number, hence the optional '-' that IsPartialFileNameOf accepts.
  return targetFile + "." + std::to_string(static_cast<std::int32_t>(sum));
}

bool IsPartialFileNameOf(const std::string& targetName, const std::string& fileName) {
  // The name needs at least a dot and one digit after the target's name.
  if (targetName.empty() || fileName.size() < targetName.size() + 2) return false;
  if (UpperCase(fileName.substr(0, targetName.size())) != UpperCase(targetName)) return false;
  std::size_t pos = targetName.size();
  if (fileName[pos++] != '.') return false;
  if (fileName[pos] == '-') ++pos;
  // Rejects a name that ends right after the dot or the '-'.
  if (pos >= fileName.size()) return false;
  for (; pos < fileName.size(); ++pos)
    if (fileName[pos] < '0' || fileName[pos] > '9') return false;
  return true;
}

std::uint32_t PackedServerDate(int year, int month, int day, int hour, int minute, int second) {
  const bool valid = year >= 1980 && year <= 2107 && month >= 1 && month <= 12 && day >= 1 &&
                     day <= 31 && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 &&
                     second >= 0 && second <= 59;
  // 0 stands for an unknown date, so the partial name then rests on the length alone.
  if (!valid) return 0;
  DateTime dt;
  dt.year = year;
  dt.month = month;
  dt.day = day;
  dt.hour = hour;
  dt.minute = minute;
  dt.second = second;
  return PackDosDateTime(dt);
}

std::int64_t ChunkSize(std::int64_t contentLength) {
  // Example: 50000 bytes give 5000; 200000 give 10240; 5 give 0, raised to 1.
  return Clamp64(contentLength / 10, 1, MaxChunkSize);
}

std::int64_t RoundHalfEven(std::int64_t numerator, std::int64_t denominator) {
  if (denominator <= 0) return 0;
  std::int64_t quotient = numerator / denominator;
  const std::int64_t twiceRest = 2 * (numerator % denominator);
  // Examples with denominator 10: 26 gives 3 because 12 > 10; 25 stays 2 (even); 35 becomes 4
  // (odd).
  if (twiceRest > denominator || (twiceRest == denominator && quotient % 2 != 0)) ++quotient;
  return quotient;
}

std::int64_t ProgressMaximum(std::int64_t contentLength, std::int64_t chunk) {
  // Example: length 50000 with chunk 5000 gives 10 + 1 = 11.
  return RoundHalfEven(contentLength, chunk) + 1;
}

std::int64_t ProgressPosition(std::int64_t done, std::int64_t chunk) {
  return RoundHalfEven(done, chunk);
}

// ---- Progress text ----------------------------------------------------------------

std::string FormatTransferProgress(bool reset, std::int64_t total, std::int64_t done,
                                   std::int64_t lastRead, std::uint32_t nowTick) {
  // Filling every tick with nowTick makes the first elapsed value 0, so no rate shows before time
  // passes.
  if (reset) {
    for (int i = 0; i < RateWindowSize; ++i) {
      rateTicks[i] = nowTick;
      rateBytes[i] = 0;
    }
  }
  std::string text = std::to_string(done) + "/" + std::to_string(total) + " Bytes   ";
  ShiftIn(rateTicks, nowTick);
  // After the shift, entry 0 is the tick from four calls earlier; unsigned subtraction still gives
  // the right span across a tick-count wrap.
  const std::uint32_t elapsed = nowTick - rateTicks[0];  // wraps with the tick count
  ShiftIn(rateBytes, static_cast<std::uint32_t>(lastRead));
  std::uint64_t bytes = 0;
  for (std::uint32_t count : rateBytes) bytes += count;
  if (elapsed > 0) {
    // Example: 51200 bytes over 4000 ms give 51200 / 4 / 1024 = "12.50 KB/Sec".
    const double rate = static_cast<double>(bytes) / (elapsed / 1000.0) / 1024.0;
    text += DecimalText(rate, 2) + " KB/Sec";
  }
  return text;
}

// ---- Status and ranges -------------------------------------------------------------

HttpStatusClass ClassifyHttpStatus(std::uint32_t status) {
  // 0 is what the caller returns when no status could be read.
  if (status == 0) return HttpStatusClass::Unknown;
  // 206 is tested before the 2xx range, which would otherwise count it as Whole.
  if (status == 206) return HttpStatusClass::Partial;
  if (status >= 200 && status <= 299) return HttpStatusClass::Whole;
  return HttpStatusClass::Failure;
}

std::string RangeRequestHeader(std::int64_t done) {
  // Open-ended range: done 1000 gives "Range: bytes=1000-\r\n".
  return "Range: bytes=" + std::to_string(done) + "-\r\n";
}

bool ContentRangeMatches(const std::string& contentRange, std::int64_t done, std::int64_t total) {
  const std::string text = Trim(contentRange);
  if (!StartsWith("bytes ", text, true)) return false;
  // 6 skips "bytes "; any further spaces are skipped too.
  std::size_t pos = 6;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  std::int64_t first = 0, last = 0, length = 0;
  if (!ReadNumber(text, pos, first) || !ReadChar(text, pos, '-') ||
      !ReadNumber(text, pos, last) || !ReadChar(text, pos, '/') ||
      !ReadNumber(text, pos, length) || pos != text.size())
    return false;
  // Example: done 1000 and total 5000 need exactly "bytes 1000-4999/5000".
  return first == done && last == total - 1 && length == total;
}

const char ProbeRequestHeader[] = "Range: bytes=0-0\r\n";

std::int64_t ProbedFileSize(std::uint32_t status, const std::string& contentRange,
                            std::int64_t contentLength) {
  // A 200 means the range was ignored; a Content-Length of -1 (missing) stays -1.
  if (status == 200) return contentLength >= 0 ? contentLength : -1;
  const std::string text = Trim(contentRange);
  if (!StartsWith("bytes ", text, true)) return -1;
  std::size_t pos = 6;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  std::int64_t first = 0, last = 0, total = 0;
  // An empty file has no first byte: 416 with "bytes */0".
  if (status == 416) {
    return ReadChar(text, pos, '*') && ReadChar(text, pos, '/') && ReadNumber(text, pos, total) &&
                   pos == text.size() && total == 0
               ? 0
               : -1;
  }
  if (status != 206) return -1;
  // The range must start at 0 and end inside the total: "bytes 0-0/5000" yields 5000.
  if (!ReadNumber(text, pos, first) || !ReadChar(text, pos, '-') ||
      !ReadNumber(text, pos, last) || !ReadChar(text, pos, '/') ||
      !ReadNumber(text, pos, total) || pos != text.size() || first != 0 || last >= total)
    return -1;
  return total;
}

// ---- Error pages ------------------------------------------------------------------

std::string CheckHttpErrorPage(const std::string& content, const std::string& url,
                               const std::string& initialText, bool iisAdvice) {
  const std::size_t title = PosText("<TITLE", content);
  const std::size_t code = PosText("404", content);
  const std::size_t titleEnd = PosText("</TITLE>", content);
  // PosText results above 0 count as found; the page counts as a 404 when "404" lies between
  // "<TITLE" and "</TITLE>".
  const bool notFoundPage = title > 0 && title < code && code < titleEnd;
  const std::size_t html = PosText("<HTML>", content);
  const std::size_t head = PosText("<HEAD>", content);
  const std::size_t titleTag = PosText("<TITLE>", content);
  // The four tags must appear in the order <HTML>, <HEAD>, <TITLE>, </TITLE>.
  const bool htmlPage = html > 0 && html < head && head < titleTag && titleTag < titleEnd;
  // Content that is neither kind of page leaves initialText unchanged.
  if (!notFoundPage && !htmlPage) return initialText;
  std::string result = "<B>404 File Not Found...</B><P><P>URL:  " + MaskUrlCredentials(url) +
                       "." + "<P><P>Please make sure the file is available and access is "
                             "allowed to this file.";
  if (iisAdvice && PosText("IIS", content) > 0)
    result += "<P><P>If you are using an IIS webserver you must define appropriate MIME-Types.";
  return result;
}

}  // namespace kv
