// Signer pins and https-only sources: text rules only.
#include "package/signer_pins.h"

#include "system/text.h"

namespace kv {
namespace {

// A SHA-256 digest is 32 bytes, written as 64 hex digits.
constexpr std::size_t FingerprintDigits = 64;

bool IsHexDigit(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

}  // namespace

bool NormalSignerPins(const std::string& text, std::string& pins, std::string& error) {
  pins.clear();
  std::string current;
  std::vector<std::string> found;
  // A comma is appended so that the last fingerprint goes through the same length check; so an
  // empty text, a trailing comma or ",," all end in the empty-fingerprint error.
  const std::string input = text + ",";
  for (char ch : input) {
    if (ch == ',') {
      // Length is checked only at a comma, so 63 or 65 digits are caught there; duplicate
      // fingerprints are kept as given.
      if (current.size() != FingerprintDigits) {
        error = current.empty() ? "an empty fingerprint in the list"
                                : "\"" + current + "\" is not a SHA-256 fingerprint (64 hex digits)";
        return false;
      }
      found.push_back(current);
      current.clear();
    } else if (ch == ':' || ch == ' ' || ch == '\t') {
      continue;
    } else if (IsHexDigit(ch)) {
      // Upper-case digits are lowered so the stored field is all lower case.
      current += static_cast<char>(ch >= 'A' && ch <= 'F' ? ch - 'A' + 'a' : ch);
    } else {
      // Any other character fails the whole list, e.g. "g" or a semicolon; pins stays empty
      // because it was cleared at the start.
      error = std::string("\"") + ch + "\" is no hex digit";
      return false;
    }
  }
  for (const std::string& pin : found) pins += (pins.empty() ? "" : ",") + pin;
  return true;
}

// Splits on commas, trims each item and drops empty items: "a, ,b" gives {"a","b"} and "" gives an
// empty list.
std::vector<std::string> SignerPinList(const std::string& pins) {
  std::vector<std::string> list;
  std::size_t start = 0;
  while (start <= pins.size()) {
    const std::size_t comma = pins.find(',', start);
    const std::string item =
        Trim(pins.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!item.empty()) list.push_back(item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return list;
}

bool SignerPinListed(const std::string& pins, const std::string& fingerprint) {
  // The length check makes "" and any short or long fingerprint never match.
  if (fingerprint.size() != FingerprintDigits) return false;
  for (const std::string& pin : SignerPinList(pins))
    if (UpperCase(pin) == UpperCase(fingerprint)) return true;
  return false;
}

bool IsHttpsAddress(const std::string& address) {
  const std::string trimmed = Trim(address);
  return trimmed.size() > 8 && StartsWith("https://", trimmed, true);
}

bool SourceAllowed(const std::string& source, bool requireHttps) {
  return !requireHttps || IsHttpsAddress(source);
}

}  // namespace kv
