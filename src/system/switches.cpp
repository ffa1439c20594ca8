// Switch lookup in a given command line; see switches.h.
#include "system/switches.h"

#include <limits>

#include "system/text.h"

namespace kv {

std::string CommandTailOf(const std::string& commandLine, const std::string& exePath) {
  std::string tail = commandLine;
  if (!exePath.empty()) {  // an unknown path removes nothing (not even an empty "")
    const std::string quoted = "\"" + exePath + "\"";
    // PosText gives a 1-based position, 0 when absent, hence the erase at at - 1; the quoted form
    // is tried first so the quotes go out with the path.
    if (std::size_t at = PosText(quoted, tail)) tail.erase(at - 1, quoted.size());
    else if (std::size_t plain = PosText(exePath, tail)) tail.erase(plain - 1, exePath.size());
  }
  return Trim(tail);
}

std::string ParamValueIn(const std::string& tail, const std::string& name) {
  const std::size_t at = PosText(name, tail);
  if (at == 0) return "";
  // rest starts right after the name: for "/Delay=5 /X" with name "/Delay=" it is "5 /X", which is
  // cut below to "5".
  std::string rest = tail.substr(at - 1 + name.size());
  if (rest.empty()) return "TRUE";  // the switch ends the command line
  if (rest[0] == '"') {
    rest.erase(0, 1);
    // A quoted value keeps its blanks and slashes up to the closing quote, or runs to the end when
    // none follows.
    rest = rest.substr(0, rest.find('"'));
  } else {
    rest = rest.substr(0, rest.find(' '));
    // An unquoted value stops at the first blank, then at the first "/", so "5/X" also gives "5".
    rest = rest.substr(0, rest.find('/'));
  }
  return Trim(rest);
}

bool ParamPresentIn(const std::string& tail, const std::string& name) {
  return PosText(name, tail) > 0;
}

std::int64_t ParamIntIn(const std::string& tail, const std::string& name, std::int64_t defaultValue) {
  std::int64_t value = defaultValue;
  // value starts at the default, so a text that is not a number still yields defaultValue.
  return TextToInt64(ParamValueIn(tail, name), value) ? value : defaultValue;
}

namespace {

int HexDigit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  return -1;
}

}  // namespace

bool TextToInt64(const std::string& text, std::int64_t& value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // Only one sign is taken; a second one fails below as a non-digit.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    i += 1;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= text.size()) return false;  // no digits at all

  const std::uint64_t base = hex ? 16 : 10;
  // Decimal values must fit the signed range; hex values may use all 64 bits.
  const std::uint64_t limit = hex ? std::numeric_limits<std::uint64_t>::max()
                              : negative ? std::uint64_t(1) << 63
                                         : (std::uint64_t(1) << 63) - 1;
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0 || static_cast<std::uint64_t>(digit) >= base) return false;
    // The check comes before multiplying, so the unsigned value never wraps. Example for positive
    // decimal: with 922337203685477580 so far, digit 7 fits (giving 9223372036854775807) but digit
    // 8 fails.
    if (magnitude > (limit - digit) / base) return false;  // out of range
    magnitude = magnitude * base + digit;
  }
  // Negating in unsigned arithmetic lets "-9223372036854775808" and hex values above the signed
  // maximum convert without overflow; "-$10" gives -16.
  value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
  return true;
}

}  // namespace kv
