// Text toolkit of the stub: delimited lists, case-insensitive search and replace,
// fixed number/boolean/date formats, path-text clean-up. Keeps no process-wide state.
// Used by every flow; the Win32 side (utils_win.h) adds the locale and clock values.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

// Texts are byte strings (ANSI code page, may hold NUL bytes). Positions are
// 1-based, 0 meaning "not found". Case-insensitive means ASCII upper-casing.
// Trimming removes codes 0-32 at both ends.

// ---- Fixed lists ----------------------------------------------------------
extern const char StandardCaptions[];    // "|Error|Attention|Confirm|"
extern const char StandardButtons[];     // "|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|"
extern const char MonthList[];           // "||JAN|FEB|...|DEC|": item n is month n
extern const char SeparatorCandidates[]; // "|^!~@#$&*" and byte 0xFF, in order of preference
extern const char DigitSet[];            // "0123456789ABCDEF"

// ---- Small helpers --------------------------------------------------------
std::string UpperCase(const std::string& text);  // a-z -> A-Z only
std::string Trim(const std::string& text);       // removes codes 0-32 at both ends

// ---- Delimited lists ("|a|b|c|"; first character is the separator) --------
int ListCount(const std::string& list);
std::string ListItem(const std::string& list, int index, const std::string& defaultValue = "");
// Sets item index in place; appends empty items as needed; may re-choose the separator.
void ListSetItem(std::string& list, int index, const std::string& value);
// Value of the "key=value" item: missing when there is none, empty when the value is empty.
std::string ListValue(const std::string& list, const std::string& key,
                      const std::string& missing = "", const std::string& empty = "");

// ---- Search and replace ---------------------------------------------------
std::size_t PosText(const std::string& sub, const std::string& text);   // case-insensitive
std::size_t PosFrom(const std::string& sub, const std::string& text, std::size_t start);
std::size_t PosTextFrom(const std::string& sub, const std::string& text, std::size_t start);
std::size_t LastPos(const std::string& sub, const std::string& text);   // case-sensitive
std::string ReverseText(const std::string& text);
// Position of reversed sub in reversed text (1 means text ends with sub); case-insensitive.
std::size_t ReversePosText(const std::string& sub, const std::string& text);
bool StartsWith(const std::string& prefix, const std::string& text, bool ignoreCase);
bool EndsWith(const std::string& suffix, const std::string& text, bool ignoreCase);
bool SameTrimmedText(const std::string& a, const std::string& b);
std::string TextBefore(const std::string& text, const std::string& delimiter,
                       const std::string& defaultValue);
std::string TextAfter(const std::string& text, const std::string& delimiter);
std::string ReplaceAll(const std::string& text, const std::string& pattern,
                       const std::string& replacement, bool ignoreCase);
std::string ReplaceChar(const std::string& text, char from, char to);
std::string Unquote(const std::string& text, char quote, bool force, bool single);
std::string UnquoteTrimmed(const std::string& text, bool force);

// ---- Numbers and booleans -------------------------------------------------
std::string PadLeft(const std::string& text, std::size_t width, char ch);
std::string ZeroPad(std::int32_t number, int width);
std::string BoolText(bool flag);  // "TRUE" / "FALSE"
// value with the given number of decimals (0-3), "." as separator, rounded as the C
// library's "%.*f" does: to the nearest, a tie to even on the value's exact binary
// fraction. Negative values count as 0 (sizes and rates only).
std::string DecimalText(double value, int decimals);
// value as upper-case hex digits, at least `digits` of them (zeros in front).
std::string HexDigits(std::uint64_t value, int digits);
// Byte counts as the megabyte texts the questions show ("5.00", "15.0", "0.000"):
// negative counts as 0; 1 decimal above 10 MB, 3 below 1 MB, otherwise 2; "." as
// separator, no grouping.
std::string FormatMegabytes(double bytes);
// A window class name holds at most 255 characters: a longer name keeps its first 200
// and gets "#" and 16 hex digits of a hash of the whole name (case ignored), so that a
// setup in a deep folder still gets its window and stays its own single instance.
constexpr std::size_t MaxClassNameLength = 255;
constexpr std::size_t ClassNamePrefixKept = 200;
std::string FittingClassName(const std::string& name);
// Digits from DigitSet; a character outside it counts as -1; wraps on overflow.
std::int64_t DigitsToInt(const std::string& text, int base);
std::int64_t HexToInt(const std::string& text);  // optional "0x" prefix
// Random integer in [low, high], both included, drawn from a fresh clock reading on
// every call (no generator state is kept); RandomNumberText gives its decimal text.
std::int64_t RandomNumber(std::int64_t low, std::int64_t high);
std::string RandomNumberText(std::int64_t low, std::int64_t high);
// The finest clock count the system offers, for seeding the draws above
// (clock_win.cpp: the performance counter; clock_host.cpp: the standard clock).
std::uint64_t ClockTicks();
std::int64_t Min64(std::int64_t a, std::int64_t b);
std::int64_t Max64(std::int64_t a, std::int64_t b);
std::int64_t Clamp64(std::int64_t value, std::int64_t low, std::int64_t high);  // low wins first

// ---- Waiting arithmetic (used by WaitPumping) -----------------------------
// Slice of a wait: step, or for step 0 the wait's tenth clamped to 1..25 ms.
std::uint32_t WaitSliceMs(std::uint32_t ms, std::uint32_t step);
// True once ms have passed since start on a 32-bit millisecond tick count; elapsed
// time, not a deadline, so the count's wrap neither cuts nor stretches the wait.
bool WaitIsOver(std::uint32_t startTick, std::uint32_t nowTick, std::uint32_t ms);

// ---- Dates ----------------------------------------------------------------
// A local calendar date and time; the Win32 side fills it from the clock (LocalNow).
struct DateTime {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0;
  int millisecond = 0;
};

// Pattern letters, either case: dd mm mmmm yy yyyy hh nn ss. "/" and ":" become
// the given separators; "mmmm" becomes monthName; anything else is copied.
std::string FormatDateTime(const std::string& pattern, const DateTime& dt,
                           const std::string& dateSeparator = "/",
                           const std::string& timeSeparator = ":",
                           const std::string& monthName = "");
std::string DateText(const DateTime& dt);  // "05-MAR-2004", independent of the locale
// DateText, two spaces, then "HH:NN:SS" (":" is the time separator given).
std::string DateTimeText(const DateTime& dt, const std::string& timeSeparator = ":");
// "dd/mm/yy HH:NN:SS" with the separators given.
std::string LogTimeText(const DateTime& dt, const std::string& dateSeparator = "/",
                        const std::string& timeSeparator = ":");
// Seconds since 1899-12-30 00:00 (milliseconds rounded to the nearest second).
std::int64_t DateTimeToSeconds(const DateTime& dt);

// ---- Path texts -----------------------------------------------------------
// True for a lead byte of a double-byte character in the ANSI code page
// (codepage_win.cpp asks the system; codepage_host.cpp is single-byte).
bool IsDbcsLeadByte(unsigned char ch);
std::string TrailingBackslash(const std::string& path, bool add);
std::string StripTrailingBackslash(const std::string& path);
std::string CollapseBackslashes(const std::string& text, bool strip);

// ---- Message texts --------------------------------------------------------
// "\\n" -> CR LF, "\\t" -> TAB, "<P>" -> CR LF, "<T>" -> TAB (tags case-insensitive).
std::string PlainMessageText(const std::string& text);
// Text with the caption put in front as a bold heading (message boxes with owner code 0).
std::string MessageWithHeading(const std::string& text, const std::string& caption);

}  // namespace kv
