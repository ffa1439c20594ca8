// Text toolkit: lists, search and replace, formats, dates and path texts.
#include "system/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>

using namespace std::string_literals;

namespace kv {
namespace {

// ---- Delimited lists ------------------------------------------------------

TEST(ListCount, CountsItemsOnlyWhenBothEndsMatch) {
  // ListCount counts items only when the list's last character equals its first, which is the
  // separator. So "|a|b|c" gives 0, "||" holds one empty item, and a lone "|" holds none.
  struct Case { std::string list; int count; };
  const Case cases[] = {
      {"|a|b|c|", 3}, {"|a|b|c", 0}, {"||", 1}, {"|", 0}, {"", 0},
      {"^a|b^", 1},                 // only the first character separates
      {"|a|\0b|c|"s, 1},            // a NUL byte ends the scan
  };
  for (const Case& c : cases) EXPECT_EQ(ListCount(c.list), c.count) << c.list;
}

// ListItem is zero-based and returns the given default for a negative index or one past the last
// item. It does the same for an empty item. It still reads "|a|b|c" up to "b", although ListCount
// gives 0 for that list.
TEST(ListItem, ReadsItemsAndFallsBackToDefault) {
  struct Case { std::string list; int index; std::string expected; };
  const Case cases[] = {
      {"|a|b|c|", 0, "a"}, {"|a|b|c|", 2, "c"}, {"|a|b|c|", 3, "d"},
      {"|a|b|c", 1, "b"},   // need not end with the separator...
      {"|a|b|c", 2, "d"},   // ...but an unclosed last run is missing
      {"|a||c|", 1, "d"},   // an empty item reads as missing
      {"", 0, "d"}, {"|a|", -1, "d"},
      {",x,y,", 1, "y"},
      {"|a\0|b|"s, 1, "d"}, // the scan stops at the NUL byte
  };
  for (const Case& c : cases) EXPECT_EQ(ListItem(c.list, c.index, "d"), c.expected) << c.list;
  // A second default shows the fallback comes from the argument and is not a fixed text.
  EXPECT_EQ(ListItem("|a||c|", 1, "x"), "x");
}

// MonthList has 13 items with an empty item 0, so month numbers 1 to 12 index it directly and
// index 0 falls back to the default.
TEST(ListItem, MonthListIsIndexedByMonthNumber) {
  EXPECT_EQ(ListItem(MonthList, 1, ""), "JAN");
  EXPECT_EQ(ListItem(MonthList, 12, ""), "DEC");
  EXPECT_EQ(ListItem(MonthList, 0, "none"), "none");
  EXPECT_EQ(ListCount(MonthList), 13);
}

// ListSetItem pads a short list with empty items: setting index 2 of "" gives two empty items
// before "x". Each write re-chooses the separator as the first candidate that appears in no item,
// tried in the order "|", "^", "!", "~", ... as the cases show. A "," list therefore comes back
// with "|", and a value holding "|^!" moves the list to "~".
TEST(ListSetItem, BuildsAndRechoosesTheSeparator) {
  struct Case { std::string list; int index; std::string value; std::string expected; };
  const Case cases[] = {
      {"", 2, "x", "|||x|"},
      {"|a|b|", 0, "c|d", "^c|d^b^"},
      {",a,b,", 1, "z", "|a|z|"},           // comes back separated by "|"
      {"|a|b|", 3, "d", "|a|b||d|"},
      {"|a|b|", 1, "", "|a||"},
      {"|a|b|", 0, "|^!", "~|^!~b~"},
      {"|a|b|", 0, "|^!~@#$&*", "\xFF|^!~@#$&*\xFF" "b\xFF"},
  };
  for (const Case& c : cases) {
    std::string list = c.list;
    ListSetItem(list, c.index, c.value);
    EXPECT_EQ(list, c.expected) << c.list << " [" << c.index << "]=" << c.value;
  }
}

// When the value holds every candidate, the separators become NUL bytes. The s suffix keeps those
// NULs inside the expected string so they are compared.
TEST(ListSetItem, AllCandidatesTakenLeavesNulSeparators) {
  std::string list = "|a|";
  ListSetItem(list, 0, "|^!~@#$&*\xFF");
  EXPECT_EQ(list, "\0|^!~@#$&*\xFF\0"s);
}

// After the separator changes from "|" to "^", the other items still read back unchanged, and so
// does the new item containing "|".
TEST(ListSetItem, ValueReadsBackAfterSeparatorChange) {
  std::string list = "|one|two|three|";
  ListSetItem(list, 1, "a|b");
  EXPECT_EQ(ListCount(list), 3);
  EXPECT_EQ(ListItem(list, 0, ""), "one");
  EXPECT_EQ(ListItem(list, 1, ""), "a|b");
  EXPECT_EQ(ListItem(list, 2, ""), "three");
}

// ListValue matches keys case-insensitively and only at an item's start, with or without a
// trailing "=". It drops one blank after the separator and one before "=", and keeps the value's
// own spaces. An empty value gives the fourth argument and a missing key the third. When a key
// repeats, the first item wins.
TEST(ListValue, KeysAndSpacingRules) {
  struct Case { std::string list, key, expected; };
  const Case cases[] = {
      {"| Name = Joe |Age=3|", "name", " Joe "},
      {"| Name = Joe |Age=3|", "Age", "3"},
      {"| Name = Joe |Age=3|", "age=", "3"},
      {"|Age=|", "Age", "<empty>"},
      {"|Age=3", "Age", "<missing>"},      // ends differ: not a list
      {"|Age=3|", "Height", "<missing>"},
      {"|=|", "Age", "<missing>"},
      {"|XAge=3|", "Age", "<missing>"},    // keys match only at an item's start
      {"|  Age=3|", "Age", "<missing>"},   // only one blank after the separator goes
      {"|Age  =3|", "Age", "<missing>"},   // only one blank before "=" goes
      {"|My Key=v|", "my key", "v"},
      {"^A=1|2^B=^", "A", "1|2"},
      {"|a=1|a=2|", "A", "1"},
      {"|last=x", "last", "<missing>"},
      {"|k=v w|", "k", "v w"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ListValue(c.list, c.key, "<missing>", "<empty>"), c.expected) << c.list << " " << c.key;
}

// ---- Search and replace ---------------------------------------------------

TEST(Search, Positions) {
  // PosText is case-insensitive and 1-based, with 0 meaning not found. An empty needle also gives
  // 0. "dir" first matches the "DIR" that starts at character 4 of "C:\DIR\dir".
  EXPECT_EQ(PosText("dir", "C:\\DIR\\dir"), 4u);
  EXPECT_EQ(PosText("", "abc"), 0u);
  EXPECT_EQ(PosText("x", "abc"), 0u);
  EXPECT_EQ(PosText("b", "a\0b"s), 3u);  // a NUL byte inside a text is an ordinary byte

  // PosFrom is case-sensitive and takes a 1-based start. A start of 0 or one past the text's
  // length gives 0. From start 2, the next "a" in "abcabc" is at 4.
  EXPECT_EQ(PosFrom("a", "abcabc", 1), 1u);
  EXPECT_EQ(PosFrom("a", "abcabc", 2), 4u);
  EXPECT_EQ(PosFrom("A", "abcabc", 2), 0u);
  EXPECT_EQ(PosFrom("c", "abc", 4), 0u);
  EXPECT_EQ(PosFrom("c", "abc", 0), 0u);
  // A NUL byte ends the text only when the search starts after the first character. From start 1,
  // the "c" behind it is found at 4.
  EXPECT_EQ(PosFrom("c", "ab\0c"s, 2), 0u);  // past the start a NUL byte ends the text
  EXPECT_EQ(PosFrom("c", "ab\0c"s, 1), 4u);
  EXPECT_EQ(PosTextFrom("A", "abcabc", 2), 4u);

  // LastPos is case-sensitive and gives the 1-based start of the last match: the second "ab" in
  // "abxab" starts at 4.
  EXPECT_EQ(LastPos("ab", "abxab"), 4u);
  EXPECT_EQ(LastPos("AB", "abxab"), 0u);
  EXPECT_EQ(LastPos("abc", "ab"), 0u);

  EXPECT_EQ(ReverseText("abc"), "cba");
  // ReversePosText matches case-insensitively and counts from the end of the text. "setup" ends at
  // its "p", which is the fifth character from the end of "setup.exe".
  EXPECT_EQ(ReversePosText("EXE", "setup.exe"), 1u);
  EXPECT_EQ(ReversePosText("setup", "setup.exe"), 5u);
  EXPECT_EQ(ReversePosText("zip", "setup.exe"), 0u);
}

// With the third argument true, StartsWith and EndsWith ignore case. An empty prefix never
// matches, and a suffix longer than the text never matches.
TEST(Search, StartsEndsAndTrimmedComparison) {
  EXPECT_TRUE(StartsWith("/OR", "/orig", true));
  EXPECT_FALSE(StartsWith("/OR", "/orig", false));
  EXPECT_FALSE(StartsWith("or", "/orig", true));
  EXPECT_FALSE(StartsWith("", "abc", true));
  EXPECT_TRUE(EndsWith(".EXE", "setup.exe", true));
  EXPECT_FALSE(EndsWith(".EXE", "setup.exe", false));
  EXPECT_FALSE(EndsWith("longer.exe", ".exe", true));
  // SameTrimmedText trims both sides and then compares without case, but inner spaces still count.
  EXPECT_TRUE(SameTrimmedText("  Updater.exe\t", "updater.EXE "));
  EXPECT_FALSE(SameTrimmedText("a b", "ab"));
  // Trim removes NUL, tab, CR, LF and spaces at both ends. UpperCase changes only ASCII letters
  // and keeps a byte above 127 as it is.
  EXPECT_EQ(Trim("\0 \t x y\r\n"s), "x y");
  EXPECT_EQ(UpperCase("a\xE4z1"), "A\xE4Z1");
}

// TextBefore splits at the first separator and gives the default when there is none. TextAfter
// gives the whole text when there is no separator. Separators may be longer than one character.
TEST(Search, TextBeforeAndAfter) {
  EXPECT_EQ(TextBefore("key=value=x", "=", "none"), "key");
  EXPECT_EQ(TextBefore("keyvalue", "=", "none"), "none");
  EXPECT_EQ(TextAfter("key=value=x", "="), "value=x");
  EXPECT_EQ(TextAfter("keyvalue", "="), "keyvalue");
  EXPECT_EQ(TextAfter("a::b", "::"), "b");
}

// With an empty replacement, removals repeat until no joins remain: "aabb" becomes "ab" and then
// "". A non-empty replacement is not rescanned: "aaaa" with "aa"→"a" stays at "aa", and "#"→"##"
// does not loop. When case is ignored, the untouched text keeps its case.
TEST(ReplaceAll, Cases) {
  struct Case { std::string text, pattern, replacement; bool ignoreCase; std::string expected; };
  const Case cases[] = {
      {"Path<P>more<p>", "<P>", "|", true, "Path|more|"},
      {"Path<P>more<p>", "<P>", "|", false, "Path|more<p>"},
      {"a#b", "#", "##", false, "a##b"},
      {"aabb", "ab", "", false, ""},          // joins left by a removal are removed too
      {"aaabbb", "ab", "", false, ""},
      {"xAbY", "ab", "-", true, "x-Y"},       // the rest keeps its case
      {"abc", "", "x", false, "abc"},
      {"abc", "d", "x", false, "abc"},
      {"aaaa", "aa", "a", false, "aa"},
      {"a\0b\0c"s, "\0"s, "|", false, "a|b|c"},  // filler is then code 1, not 0
      {"\x01\x02", "\x01"s, "x", false, "x\x02"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement, c.ignoreCase), c.expected) << c.text;
}

// The pattern holds all 256 byte values, so no unused byte is left in the text. The call must
// still end and replace both copies without rescanning the replacement, which itself contains the
// pattern.
TEST(ReplaceAll, PatternWithEveryByteStillEnds) {
  std::string every;
  for (int i = 0; i < 256; ++i) every += static_cast<char>(i);
  EXPECT_EQ(ReplaceAll("<" + every + every + ">", every, every + "!", false),
            "<" + every + "!" + every + "!>");
}

TEST(ReplaceChar, ReplacesEveryOccurrence) {
  EXPECT_EQ(ReplaceChar("a/b/c", '/', '\\'), "a\\b\\c");
  EXPECT_EQ(ReplaceChar("abc", 'x', 'y'), "abc");
}

// Unquote strips matching quotes only when the text both starts and ends with one. With force set,
// a quote at either end goes. Without single, nested pairs are all stripped; with single, only one
// pair goes. A lone quote counts as both ends and gives "".
TEST(Unquote, Cases) {
  struct Case { std::string text; bool force, single; std::string expected; };
  const Case cases[] = {
      {"\"", false, false, ""},
      {"\"abc\"", false, false, "abc"},
      {"\"\"abc\"\"", false, false, "abc"},
      {"\"\"abc\"\"", false, true, "\"abc\""},
      {"\"abc", false, false, "\"abc"},        // not quoted at both ends
      {"\"abc", true, false, "abc"},
      {"abc", true, false, "abc"},
      {"\"\"", false, false, ""},
      {"\"\"\"", false, true, "\""},
      {"a", true, false, "a"},
      {"", true, false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Unquote(c.text, '"', c.force, c.single), c.expected) << c.text;
  EXPECT_EQ(Unquote("'x'", '\'', false, false), "x");
  // UnquoteTrimmed trims the surrounding blanks first, and its flag forces removal of an unmatched
  // quote.
  EXPECT_EQ(UnquoteTrimmed("  \"C:\\Program Files\\x\"  ", false), "C:\\Program Files\\x");
  EXPECT_EQ(UnquoteTrimmed(" \"open", true), "open");
}

// ---- Numbers and booleans -------------------------------------------------

TEST(Format, PaddingAndBooleans) {
  // PadLeft and ZeroPad only widen and never cut a longer text: "1234" and 123 stay whole.
  EXPECT_EQ(PadLeft("7", 3, ' '), "  7");
  EXPECT_EQ(PadLeft("1234", 3, ' '), "1234");
  EXPECT_EQ(ZeroPad(7, 2), "07");
  EXPECT_EQ(ZeroPad(123, 2), "123");
  EXPECT_EQ(ZeroPad(0, 3), "000");
  EXPECT_EQ(BoolText(true), "TRUE");
  EXPECT_EQ(BoolText(false), "FALSE");
}

TEST(Format, DigitsToInt) {
  struct Case { std::string text; int base; std::int64_t expected; };
  // Each character that is not a digit counts as -1. So "-1" gives -1·10+1 = -9, and "1G" in base
  // 16 gives 1·16−1 = 15. Surrounding blanks are trimmed, and the sum wraps in 64 bits: sixteen
  // F's give -1, and 2^64 gives 0.
  const Case cases[] = {
      {"123", 10, 123}, {" ff ", 16, 255}, {"", 16, 0}, {"1G", 16, 15},
      {"19", 8, 17},                     // a digit above the base is not rejected
      {"-1", 10, -9},                    // "-" counts as -1 in the tens place
      {"FFFFFFFFFFFFFFFF", 16, -1},      // wraps in 64 bits
      {"10000000000000000", 16, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(DigitsToInt(c.text, c.base), c.expected) << c.text;
  // HexToInt accepts a 0x or 0X prefix and otherwise keeps DigitsToInt's rule, so "1G" still gives
  // 15.
  EXPECT_EQ(HexToInt("0x1F"), 31);
  EXPECT_EQ(HexToInt("0X1f"), 31);
  EXPECT_EQ(HexToInt("1G"), 15);
  EXPECT_EQ(HexToInt("7FFFFFFFFFFFFFFF"), INT64_MAX);
}

// The C library's "%.*f" is the reference: ties (exact binary halves such as 0.0625 MB)
// go to even, everything else to the nearest.
std::string PrintfDecimal(double value, int decimals) {
  char text[64];
  // "%.*f" takes the precision from decimals. 64 bytes hold the largest values used here, about
  // 4.2 million MB and 48.8 million KB/s.
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

TEST(Format, DecimalTextRoundsAsTheFormatterDoes) {
  const struct { double value; int decimals; } ties[] = {
      {0.0625, 3}, {0.1875, 3}, {0.125, 2}, {0.375, 2}, {2.5, 0}, {3.5, 0},
      {10.25, 1},  {10.75, 1},  {1.005, 2}, {0.0005, 3}, {0.9995, 3}, {9.995, 2},
      {0, 3},      {1e-9, 3},   {123456789.05, 1}};
  for (const auto& c : ties)
    EXPECT_EQ(DecimalText(c.value, c.decimals), PrintfDecimal(c.value, c.decimals)) << c.value;
  // Unlike printf, a negative value comes out as zero with the asked decimals.
  EXPECT_EQ(DecimalText(-1.5, 2), "0.00");

  // The fixed seed makes the 20000 random cases the same on every run.
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    const int decimals = static_cast<int>(random() % 4);
    // Megabytes of a byte count, and transfer rates in KB/s.
    const double megabytes = static_cast<double>(random() % (1ull << 42)) / 1048576.0;
    const double rate = static_cast<double>(random() % 50000000) /
                        (static_cast<double>(1 + random() % 10000) / 1000.0) / 1024.0;
    EXPECT_EQ(DecimalText(megabytes, decimals), PrintfDecimal(megabytes, decimals)) << megabytes;
    EXPECT_EQ(DecimalText(rate, decimals), PrintfDecimal(rate, decimals)) << rate;
  }
}

TEST(Format, HexDigits) {
  // HexDigits writes upper-case digits and pads to the width. It never truncates, so 0x123 at
  // width 2 is "123". All 64 bits are used.
  EXPECT_EQ(HexDigits(0x800B0109u, 8), "800B0109");
  EXPECT_EQ(HexDigits(0, 8), "00000000");
  EXPECT_EQ(HexDigits(0x1Fu, 2), "1F");
  EXPECT_EQ(HexDigits(0x123u, 2), "123");
  EXPECT_EQ(HexDigits(0xF00000000000000Full, 16), "F00000000000000F");
}

TEST(Format, RandomNumberTextStaysInRange) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    // stoll throws if the text is not a number, so each draw must be a plain decimal integer.
    std::int64_t n = std::stoll(RandomNumberText(3, 5));
    EXPECT_GE(n, 3);
    EXPECT_LE(n, 5);
    seen.insert(std::to_string(n));
  }
  // 200 draws over three values all but surely hit each one, so a bound left out of the range
  // would show here.
  EXPECT_EQ(seen.size(), 3u);  // both ends are reachable
  EXPECT_EQ(RandomNumberText(42, 42), "42");
  EXPECT_EQ(RandomNumberText(INT64_MIN, INT64_MIN), std::to_string(INT64_MIN));
  // INT64_MAX − INT64_MIN + 1 does not fit in 64 bits. Any result is accepted, as long as it
  // parses.
  std::int64_t wide = std::stoll(RandomNumberText(INT64_MIN, INT64_MAX));
  (void)wide;  // the full range must not overflow
}

TEST(Format, MinMaxClamp) {
  EXPECT_EQ(Min64(-2, 3), -2);
  EXPECT_EQ(Max64(-2, 3), 3);
  EXPECT_EQ(Clamp64(50, 1, 25), 25);
  EXPECT_EQ(Clamp64(0, 1, 25), 1);
  EXPECT_EQ(Clamp64(7, 1, 25), 7);
  // The lower bound is applied first and the upper last: 7 becomes max(7,10) = 10, then min(10,5)
  // = 5.
  EXPECT_EQ(Clamp64(7, 10, 5), 5);  // the upper bound is applied last
}

// ---- Waiting arithmetic ---------------------------------------------------

TEST(Waiting, SliceFollowsTheWait) {
  // With step 0 the slice is derived from the wait and is never below 1 ms. A non-zero step is
  // used as given.
  EXPECT_EQ(WaitSliceMs(1000, 0), 25u);
  EXPECT_EQ(WaitSliceMs(50, 0), 5u);
  EXPECT_EQ(WaitSliceMs(5, 0), 1u);
  EXPECT_EQ(WaitSliceMs(0, 0), 1u);
  EXPECT_EQ(WaitSliceMs(1000, 40), 40u);  // a given step is kept
}

TEST(Waiting, ElapsedTimeSurvivesTheTickWrap) {
  // A wait is over once now − start, taken in unsigned 32 bits, reaches ms. Across the wrap, 0x30
  // − 0xFFFFFFC0 = 0x70 = 112, and 0x10 − 0xFFFFFFC0 = 0x50 = 80.
  EXPECT_FALSE(WaitIsOver(1000, 1099, 100));
  EXPECT_TRUE(WaitIsOver(1000, 1100, 100));
  // Started 256 ms before the 32-bit count wraps: over only once 100 ms have passed.
  EXPECT_FALSE(WaitIsOver(0xFFFFFF00u, 0xFFFFFF50u, 100));
  EXPECT_TRUE(WaitIsOver(0xFFFFFF00u, 0xFFFFFF64u, 100));
  EXPECT_TRUE(WaitIsOver(0xFFFFFFC0u, 0x00000030u, 100));   // 112 ms across the wrap
  EXPECT_FALSE(WaitIsOver(0xFFFFFFC0u, 0x00000010u, 100));  // 80 ms across the wrap
  // A deadline near the wrap (start + ms overflows) does not end the wait at once.
  EXPECT_FALSE(WaitIsOver(0xFFFFFFF0u, 0xFFFFFFF5u, 100));
  // A zero wait is over at once.
  EXPECT_TRUE(WaitIsOver(5, 5, 0));
}

// ---- Dates ----------------------------------------------------------------

TEST(Dates, FixedFormats) {
  // DateTime is filled as year, month, day, hour, minute, second, with milliseconds as a seventh
  // field. DateTimeText puts two spaces between date and time. LogTimeText writes day, month and
  // year with two digits each.
  const DateTime march{2004, 3, 5, 7, 8, 9};
  EXPECT_EQ(DateText(march), "05-MAR-2004");
  EXPECT_EQ(DateTimeText(march), "05-MAR-2004  07:08:09");
  EXPECT_EQ(LogTimeText(march), "05/03/04 07:08:09");
  // DateText does not follow the locale; the separators of the others are given.
  EXPECT_EQ(DateTimeText(march, "."), "05-MAR-2004  07.08.09");
  EXPECT_EQ(LogTimeText(march, ".", "-"), "05.03.04 07-08-09");
  EXPECT_EQ(DateText(DateTime{1999, 12, 31}), "31-DEC-1999");
}

TEST(Dates, PatternLetters) {
  // Pattern codes ignore case: dd, mm, yyyy, yy, hh, nn for minutes, ss. A "mmmm" becomes the
  // month-name argument. "/" and ":" become the given separators. Single "d" or "m" and other
  // letters stay literal.
  const DateTime dt{2021, 11, 2, 23, 4, 5};
  struct Case { std::string pattern, expected; };
  const Case cases[] = {
      {"dd/mm/yyyy", "02.11.2021"},
      {"DD/MMMM/YYYY", "02.November.2021"},
      {"yy-mm-dd hh:nn:ss", "21-11-02 23;04;05"},
      {"HH:NN:SS", "23;04;05"},
      {"yyyymmdd", "20211102"},
      {"d m", "d m"},
      {"Hello", "Hello"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatDateTime(c.pattern, dt, ".", ";", "November"), c.expected) << c.pattern;
}

TEST(Dates, SecondsSince18991230) {
  EXPECT_EQ(DateTimeToSeconds(DateTime{1899, 12, 30}), 0);
  EXPECT_EQ(DateTimeToSeconds(DateTime{1899, 12, 31, 0, 0, 1}), 86401);
  EXPECT_EQ(DateTimeToSeconds(DateTime{1900, 3, 1}), 61 * 86400LL);  // 1900 is not a leap year
  // 2000-01-01 is day 36526; 2004-03-05 12:30:15 is day 38051.
  EXPECT_EQ(DateTimeToSeconds(DateTime{2000, 1, 1}), 36526LL * 86400);
  EXPECT_EQ(DateTimeToSeconds(DateTime{2004, 3, 5, 12, 30, 15}), 38051LL * 86400 + 45015);
  // Milliseconds round to the nearest second: 499 rounds down and 500 rounds up.
  EXPECT_EQ(DateTimeToSeconds(DateTime{2004, 3, 5, 12, 30, 15, 499}), 38051LL * 86400 + 45015);
  EXPECT_EQ(DateTimeToSeconds(DateTime{2004, 3, 5, 12, 30, 15, 500}), 38051LL * 86400 + 45016);
}

// ---- Path texts -----------------------------------------------------------

TEST(Paths, TrailingBackslash) {
  struct Case { std::string path; bool add; std::string expected; };
  // TrailingBackslash adds one backslash if it is missing. It removes one only from a path of at
  // least three characters, so "C:\" becomes "C:" while "a\" is kept. Only one of a doubled pair
  // goes.
  const Case cases[] = {
      {"C:\\", false, "C:"}, {"C:\\", true, "C:\\"},
      {"C:\\Dir", true, "C:\\Dir\\"}, {"C:\\Dir\\", false, "C:\\Dir"},
      {"C:", true, "C:\\"}, {"C:", false, "C:"},
      {"a\\", false, "a\\"},           // shorter than 3 characters: kept
      {"C:\\Dir\\\\", false, "C:\\Dir\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrailingBackslash(c.path, c.add), c.expected) << c.path;
}

TEST(Paths, StripTrailingBackslash) {
  // StripTrailingBackslash has no length limit and removes a single backslash, even when that
  // empties the text.
  EXPECT_EQ(StripTrailingBackslash("\\"), "");
  EXPECT_EQ(StripTrailingBackslash("a\\"), "a");
  EXPECT_EQ(StripTrailingBackslash("C:\\Dir\\"), "C:\\Dir");
  EXPECT_EQ(StripTrailingBackslash("C:\\Dir"), "C:\\Dir");
  EXPECT_EQ(StripTrailingBackslash(""), "");
}

TEST(Paths, CollapseBackslashes) {
  struct Case { std::string text; bool strip; std::string expected; };
  // Runs of backslashes shrink to one, except a leading network pair, which stays as two; this
  // also holds at the start of a later "|" item. A pair at the very end stays unless strip is set,
  // and strip also removes a single trailing backslash.
  const Case cases[] = {
      {"C:\\\\Dir\\\\\\file", false, "C:\\Dir\\file"},
      {"\\\\server\\share", false, "\\\\server\\share"},
      {"\\\\\\server\\share", false, "\\\\server\\share"},
      {"C:\\Dir\\\\", false, "C:\\Dir\\\\"},          // the pair at the very end stays
      {"C:\\Dir\\\\", true, "C:\\Dir\\"},
      {"C:\\Dir\\", true, "C:\\Dir"},
      {"|C:\\a|\\\\srv\\x|", false, "|C:\\a|\\\\srv\\x|"},  // network path as a later list item
      {"|C:\\\\a|", false, "|C:\\a|"},
      {"\\\\", false, "\\\\"}, {"ab", true, "ab"}, {"", true, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CollapseBackslashes(c.text, c.strip), c.expected) << c.text;
}

// ---- Message texts --------------------------------------------------------

TEST(MessageText, PlainMessageText) {
  // Only a doubled backslash before n or t becomes CR LF or a tab. <P>/<p> become CR LF and
  // <T>/<t> become a tab, in either case.
  EXPECT_EQ(PlainMessageText("a\\\\nb\\\\tc"), "a\r\nb\tc");
  EXPECT_EQ(PlainMessageText("a<P>b<p>c<T>d<t>e"), "a\r\nb\r\nc\td\te");
  EXPECT_EQ(PlainMessageText("a\\nb"), "a\\nb");  // a single backslash stays
}

TEST(MessageText, HeadingForOwnerCodeZero) {
  // The heading goes in bold tags, followed by two <P>, the message and a closing <P>. "Error" and
  // "Confirm" are upper-cased, "Notice" is kept, and so is "error", because the name match is
  // case-sensitive.
  EXPECT_EQ(MessageWithHeading("Disk full", "Error"), "<<b>ERROR</b><P><P>Disk full<P>");
  EXPECT_EQ(MessageWithHeading("x", "Notice"), "<<b>Notice</b><P><P>x<P>");
  EXPECT_EQ(MessageWithHeading("x", "error"), "<<b>error</b><P><P>x<P>");  // case-sensitive
  EXPECT_EQ(MessageWithHeading("x", "Confirm"), "<<b>CONFIRM</b><P><P>x<P>");
}

}  // namespace
}  // namespace kv
