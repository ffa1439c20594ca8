// Text toolkit: lists, search and replace, formats, path texts. No platform calls
// except the code page's lead-byte test (codepage_win.cpp / codepage_host.cpp).
#include "system/text.h"

#include <algorithm>

namespace kv {

const char StandardCaptions[] = "|Error|Attention|Confirm|";
const char StandardButtons[] = "|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|";
const char MonthList[] = "||JAN|FEB|MAR|APR|MAY|JUN|JUL|AUG|SEP|OCT|NOV|DEC|";
const char SeparatorCandidates[] = "|^!~@#$&*\xFF";
const char DigitSet[] = "0123456789ABCDEF";

namespace {

bool IsBlank(char ch) { return static_cast<unsigned char>(ch) <= 32; }

// 1-based position of sub in text at or after the 0-based offset, 0 when absent.
std::size_t FindFrom(const std::string& sub, const std::string& text, std::size_t offset) {
  if (sub.empty() || offset >= text.size()) return 0;
  std::size_t at = text.find(sub, offset);
  return at == std::string::npos ? 0 : at + 1;
}

std::string CutAtNul(const std::string& text) {
  std::size_t nul = text.find('\0');
  return nul == std::string::npos ? text : text.substr(0, nul);
}

}  // namespace

// ---- Small helpers --------------------------------------------------------

std::string UpperCase(const std::string& text) {
  std::string result = text;
  for (char& ch : result)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return result;
}

std::string Trim(const std::string& text) {
  std::size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// ---- Delimited lists ------------------------------------------------------

int ListCount(const std::string& list) {
  if (list.empty() || list.front() != list.back()) return 0;
  const char separator = list.front();
  int count = 0;
  // The list is read as a zero-terminated text: a NUL byte ends the scan.
  for (std::size_t i = 1; i < list.size() && list[i] != '\0'; ++i)
    if (list[i] == separator) ++count;
  return count;
}

std::string ListItem(const std::string& list, int index, const std::string& defaultValue) {
  if (list.empty() || index < 0) return defaultValue;
  const char separator = list.front();
  int item = 0;
  std::size_t start = 1;
  for (std::size_t i = 1; i < list.size() && list[i] != '\0'; ++i) {
    if (list[i] != separator) continue;
    if (item == index) {
      if (i == start) return defaultValue;  // an empty item reads as a missing one
      return list.substr(start, i - start);
    }
    ++item;
    start = i + 1;
  }
  return defaultValue;  // the item is never closed
}

void ListSetItem(std::string& list, int index, const std::string& value) {
  if (index < 0) return;
  if (list.empty()) list = "|";
  const int count = std::max(ListCount(list), index + 1);

  // Items are joined with NUL bytes first, so that the separator can be chosen
  // as one that none of the items contains.
  std::string built(1, '\0');
  for (int i = 0; i < count; ++i) {
    built += (i == index) ? value : ListItem(list, i, "");
    built += '\0';
  }
  for (const char* candidate = SeparatorCandidates; *candidate; ++candidate) {
    if (built.find(*candidate) != std::string::npos) continue;
    std::replace(built.begin(), built.end(), '\0', *candidate);
    break;
  }
  list = built;
}

std::string ListValue(const std::string& list, const std::string& key, const std::string& missing,
                      const std::string& empty) {
  if (list.size() <= 2 || list.front() != list.back()) return missing;
  const std::string separator(1, list.front());
  std::string pattern = separator + key;
  if (pattern.back() != '=') pattern += '=';

  // One blank after a separator and one before "=" do not count.
  std::string copy = ReplaceAll(list, separator + " ", separator, false);
  copy = ReplaceAll(copy, " =", "=", false);

  std::size_t found = PosText(pattern, copy);
  if (found == 0) return missing;
  std::size_t valueStart = found - 1 + pattern.size();
  std::size_t valueEnd = copy.find(separator, valueStart);
  if (valueEnd == std::string::npos) valueEnd = copy.size();
  if (valueEnd == valueStart) return empty;
  return copy.substr(valueStart, valueEnd - valueStart);
}

// ---- Search and replace ---------------------------------------------------

std::size_t PosText(const std::string& sub, const std::string& text) {
  return FindFrom(UpperCase(sub), UpperCase(text), 0);
}

std::size_t PosFrom(const std::string& sub, const std::string& text, std::size_t start) {
  if (start < 1 || start > text.size()) return 0;
  if (start == 1) return FindFrom(sub, text, 0);
  // Past the first character both texts end at a NUL byte.
  return FindFrom(CutAtNul(sub), CutAtNul(text), start - 1);
}

std::size_t PosTextFrom(const std::string& sub, const std::string& text, std::size_t start) {
  return PosFrom(UpperCase(sub), UpperCase(text), start);
}

std::size_t LastPos(const std::string& sub, const std::string& text) {
  if (sub.empty() || sub.size() > text.size()) return 0;
  std::size_t at = text.rfind(sub);
  return at == std::string::npos ? 0 : at + 1;
}

std::string ReverseText(const std::string& text) { return std::string(text.rbegin(), text.rend()); }

std::size_t ReversePosText(const std::string& sub, const std::string& text) {
  return PosText(ReverseText(sub), ReverseText(text));
}

bool StartsWith(const std::string& prefix, const std::string& text, bool ignoreCase) {
  std::size_t at = ignoreCase ? PosText(prefix, text) : FindFrom(prefix, text, 0);
  return at == 1;
}

bool EndsWith(const std::string& suffix, const std::string& text, bool ignoreCase) {
  if (suffix.size() > text.size()) return false;
  std::string tail = text.substr(text.size() - suffix.size());
  return ignoreCase ? UpperCase(tail) == UpperCase(suffix) : tail == suffix;
}

bool SameTrimmedText(const std::string& a, const std::string& b) {
  return UpperCase(Trim(a)) == UpperCase(Trim(b));
}

std::string TextBefore(const std::string& text, const std::string& delimiter,
                       const std::string& defaultValue) {
  std::size_t at = FindFrom(delimiter, text, 0);
  return at == 0 ? defaultValue : text.substr(0, at - 1);
}

std::string TextAfter(const std::string& text, const std::string& delimiter) {
  std::size_t at = FindFrom(delimiter, text, 0);
  return at == 0 ? text : text.substr(at - 1 + delimiter.size());
}

std::string ReplaceAll(const std::string& text, const std::string& pattern,
                       const std::string& replacement, bool ignoreCase) {
  if (pattern.empty()) return text;
  std::string result = text;
  std::string work = ignoreCase ? UpperCase(text) : text;
  const std::string sought = ignoreCase ? UpperCase(pattern) : pattern;
  std::size_t at = work.find(sought);
  if (at == std::string::npos) return result;

  // The working copy marks replaced ranges with a filler the pattern lacks, so a
  // replacement is never matched again while the result keeps its own case.
  int filler = 0;
  while (filler < 256 && sought.find(static_cast<char>(filler)) != std::string::npos) ++filler;
  if (filler == 256) {
    // A pattern holding all 256 codes: replace left to right, never rescanning a replacement.
    std::string plain;
    std::size_t from = 0;
    for (; at != std::string::npos; at = work.find(sought, from)) {
      plain += result.substr(from, at - from) + replacement;
      from = at + sought.size();
    }
    return plain + result.substr(from);
  }

  const std::string marks(replacement.size(), static_cast<char>(filler));
  while (at != std::string::npos) {
    work.replace(at, sought.size(), marks);
    result.replace(at, sought.size(), replacement);
    // Nothing before here can match except across a join made by an empty replacement.
    std::size_t resume = at >= sought.size() - 1 ? at - (sought.size() - 1) : 0;
    at = work.find(sought, resume);
  }
  return result;
}

std::string ReplaceChar(const std::string& text, char from, char to) {
  std::string result = text;
  std::replace(result.begin(), result.end(), from, to);
  return result;
}

std::string Unquote(const std::string& text, char quote, bool force, bool single) {
  if (text.size() == 1 && text[0] == quote) return "";
  if (text.size() < 2) return text;
  if (!force && !(text.front() == quote && text.back() == quote)) return text;
  std::string result = text;
  while (!result.empty() && result.front() == quote) {
    result.erase(0, 1);
    if (single) break;
  }
  while (!result.empty() && result.back() == quote) {
    result.pop_back();
    if (single) break;
  }
  return result;
}

std::string UnquoteTrimmed(const std::string& text, bool force) {
  return Unquote(Trim(text), '"', force, false);
}

// ---- Numbers and booleans -------------------------------------------------

std::string PadLeft(const std::string& text, std::size_t width, char ch) {
  if (text.size() >= width) return text;
  return std::string(width - text.size(), ch) + text;
}

std::string ZeroPad(std::int32_t number, int width) {
  return PadLeft(std::to_string(number), width > 0 ? static_cast<std::size_t>(width) : 0, '0');
}

std::string BoolText(bool flag) { return flag ? "TRUE" : "FALSE"; }

// Without the C library's formatter: it brings some 25 KiB of float printing into the
// stub for two numbers. A long double holds a double times 1000 exactly, so the tie
// test below sees the same exact value the formatter rounds.
std::string DecimalText(double value, int decimals) {
  decimals = static_cast<int>(Clamp64(decimals, 0, 3));
  long double scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  long double scaled = value > 0 ? static_cast<long double>(value) * scale : 0;
  if (!(scaled < 1e18L)) scaled = 1e18L;  // beyond any size or rate (and NaN)
  std::uint64_t whole = static_cast<std::uint64_t>(scaled);
  const long double rest = scaled - static_cast<long double>(whole);
  if (rest > 0.5L || (rest == 0.5L && (whole & 1) != 0)) ++whole;
  std::string digits = PadLeft(std::to_string(whole), static_cast<std::size_t>(decimals) + 1, '0');
  if (decimals > 0) digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
  return digits;
}

std::string HexDigits(std::uint64_t value, int digits) {
  std::string hex;
  for (int count = 0; value != 0 || count < digits; ++count, value >>= 4)
    hex.insert(hex.begin(), DigitSet[value & 0xF]);
  return hex;
}

std::int64_t DigitsToInt(const std::string& text, int base) {
  const std::string digits = UpperCase(Trim(text));
  const std::string digitSet = DigitSet;
  // Unsigned arithmetic: the value wraps on overflow instead of being undefined.
  std::uint64_t value = 0, weight = 1;
  for (std::size_t i = digits.size(); i-- > 0;) {
    std::size_t at = digitSet.find(digits[i]);
    std::int64_t digit = at == std::string::npos ? -1 : static_cast<std::int64_t>(at);
    value += static_cast<std::uint64_t>(digit) * weight;
    weight *= static_cast<std::uint64_t>(static_cast<std::int64_t>(base));
  }
  return static_cast<std::int64_t>(value);
}

std::int64_t HexToInt(const std::string& text) {
  std::string rest = text;
  if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) rest.erase(0, 2);
  return DigitsToInt(rest, 16);
}

std::int64_t RandomNumber(std::int64_t low, std::int64_t high) {
  if (high < low) std::swap(low, high);
  // One draw per seed: the SplitMix64 finaliser spreads the clock's low bits over the
  // whole word (what a standard engine seeded and drawn once amounts to, without its
  // code).
  std::uint64_t draw = ClockTicks() + 0x9E3779B97F4A7C15ull;
  draw = (draw ^ (draw >> 30)) * 0xBF58476D1CE4E5B9ull;
  draw = (draw ^ (draw >> 27)) * 0x94D049BB133111EBull;
  draw ^= draw >> 31;
  const std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low) + 1;
  // span 0: the whole 64-bit range. Otherwise the remainder's bias is below span / 2^64.
  const std::uint64_t offset = span == 0 ? draw : draw % span;
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(low) + offset);
}

std::string RandomNumberText(std::int64_t low, std::int64_t high) {
  return std::to_string(RandomNumber(low, high));
}

std::int64_t Min64(std::int64_t a, std::int64_t b) { return a < b ? a : b; }
std::int64_t Max64(std::int64_t a, std::int64_t b) { return a > b ? a : b; }

std::int64_t Clamp64(std::int64_t value, std::int64_t low, std::int64_t high) {
  return Min64(Max64(value, low), high);
}

// ---- Waiting arithmetic ---------------------------------------------------

std::uint32_t WaitSliceMs(std::uint32_t ms, std::uint32_t step) {
  if (step != 0) return step;
  return static_cast<std::uint32_t>(Clamp64(ms / 10, 1, 25));
}

bool WaitIsOver(std::uint32_t startTick, std::uint32_t nowTick, std::uint32_t ms) {
  return static_cast<std::uint32_t>(nowTick - startTick) >= ms;
}

// ---- Dates ----------------------------------------------------------------

namespace {

// Length of the pattern letter run at i that is one of the known codes, or 0.
std::size_t DateCodeAt(const std::string& upper, std::size_t i, const char* code) {
  std::size_t length = std::char_traits<char>::length(code);
  return upper.compare(i, length, code) == 0 ? length : 0;
}

// Days from 0000-03-01 style civil count (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra;
}

}  // namespace

std::string FormatDateTime(const std::string& pattern, const DateTime& dt,
                           const std::string& dateSeparator, const std::string& timeSeparator,
                           const std::string& monthName) {
  const std::string upper = UpperCase(pattern);
  std::string result;
  std::size_t i = 0;
  while (i < upper.size()) {
    std::size_t length;
    if ((length = DateCodeAt(upper, i, "YYYY"))) result += ZeroPad(dt.year, 4);
    else if ((length = DateCodeAt(upper, i, "YY"))) result += ZeroPad(dt.year % 100, 2);
    else if ((length = DateCodeAt(upper, i, "MMMM"))) result += monthName;
    else if ((length = DateCodeAt(upper, i, "MM"))) result += ZeroPad(dt.month, 2);
    else if ((length = DateCodeAt(upper, i, "DD"))) result += ZeroPad(dt.day, 2);
    else if ((length = DateCodeAt(upper, i, "HH"))) result += ZeroPad(dt.hour, 2);
    else if ((length = DateCodeAt(upper, i, "NN"))) result += ZeroPad(dt.minute, 2);
    else if ((length = DateCodeAt(upper, i, "SS"))) result += ZeroPad(dt.second, 2);
    else {
      length = 1;
      if (pattern[i] == '/') result += dateSeparator;
      else if (pattern[i] == ':') result += timeSeparator;
      else result += pattern[i];
    }
    i += length;
  }
  return result;
}

std::string DateText(const DateTime& dt) {
  return ZeroPad(dt.day, 2) + "-" + ListItem(MonthList, dt.month, "") + "-" + ZeroPad(dt.year, 4);
}

std::string DateTimeText(const DateTime& dt, const std::string& timeSeparator) {
  return DateText(dt) + "  " + FormatDateTime("HH:NN:SS", dt, "/", timeSeparator);
}

std::string LogTimeText(const DateTime& dt, const std::string& dateSeparator,
                        const std::string& timeSeparator) {
  return FormatDateTime("dd/mm/yy HH:NN:SS", dt, dateSeparator, timeSeparator);
}

std::int64_t DateTimeToSeconds(const DateTime& dt) {
  const std::int64_t days = DaysFromCivil(dt.year, dt.month, dt.day) - DaysFromCivil(1899, 12, 30);
  std::int64_t seconds = days * 86400 + dt.hour * 3600 + dt.minute * 60 + dt.second;
  if (dt.millisecond >= 500) ++seconds;  // rounded to the nearest second
  return seconds;
}

// ---- Path texts -----------------------------------------------------------

std::string TrailingBackslash(const std::string& path, bool add) {
  std::string result = path;
  const std::size_t n = result.size();
  if (n >= 3 && result[n - 1] == '\\' && !IsDbcsLeadByte(static_cast<unsigned char>(result[n - 2])))
    result.pop_back();
  if (add) result += '\\';
  return result;
}

std::string StripTrailingBackslash(const std::string& path) {
  if (path == "\\") return "";
  const std::size_t n = path.size();
  if (n >= 2 && path[n - 1] == '\\' && !IsDbcsLeadByte(static_cast<unsigned char>(path[n - 2])))
    return path.substr(0, n - 1);
  return path;
}

std::string CollapseBackslashes(const std::string& text, bool strip) {
  std::string result = text;
  if (text.size() > 2) {
    const char first = text.front(), last = text.back();
    std::string rest = text.substr(1);
    // 1-based indices as in R[i]; the pair at the very end is never looked at.
    auto at = [&rest](std::size_t i) { return rest[i - 1]; };
    for (std::size_t i = rest.size() - 2; i >= 2; --i) {
      if (at(i) != '\\' || at(i + 1) != '\\') continue;
      const char before = at(i - 1);
      if (IsDbcsLeadByte(static_cast<unsigned char>(before))) continue;
      if (first == last && before == first) continue;  // pair after a list separator
      rest.erase(i - 1, 1);
    }
    if (rest.size() >= 2 && rest[0] == '\\' && rest[1] == '\\') rest.erase(0, 1);
    result = first + rest;
  }
  return strip ? StripTrailingBackslash(result) : result;
}

// ---- Message texts --------------------------------------------------------

std::string PlainMessageText(const std::string& text) {
  std::string result = ReplaceAll(text, "\\\\n", "\r\n", false);
  result = ReplaceAll(result, "\\\\t", "\t", false);
  result = ReplaceAll(result, "<P>", "\r\n", true);
  return ReplaceAll(result, "<T>", "\t", true);
}

std::string MessageWithHeading(const std::string& text, const std::string& caption) {
  std::string heading = caption;
  if (FindFrom(caption, StandardCaptions, 0) > 0) heading = UpperCase(caption);
  return "<<b>" + heading + "</b><P><P>" + text + "<P>";
}

std::string FormatMegabytes(double bytes) {
  const double megabytes = bytes > 0 ? bytes / 1048576.0 : 0.0;
  const int decimals = megabytes > 10 ? 1 : (megabytes < 1 ? 3 : 2);
  return DecimalText(megabytes, decimals);
}

namespace {

// FNV-1a over the upper-cased text: class names are found regardless of case.
std::uint64_t NameHash(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char ch : UpperCase(text)) {
    hash ^= ch;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

std::string FittingClassName(const std::string& name) {
  if (name.size() <= MaxClassNameLength) return name;
  return name.substr(0, ClassNamePrefixKept) + "#" + HexDigits(NameHash(name), 16);
}

}  // namespace kv
