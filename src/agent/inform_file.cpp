// Splitting the INFORM file and judging the notice's address.
#include "agent/inform_file.h"

#include "system/scramble.h"
#include "system/text.h"

namespace kv {
namespace {

// The text before the next "|", with rest moved past it; "" and rest untouched when
// there is no "|" left.
std::string TakeField(std::string& rest) {
  const std::size_t bar = rest.find('|');
  if (bar == std::string::npos) return std::string();
  std::string field = rest.substr(0, bar);
  rest.erase(0, bar + 1);
  return field;
}

}  // namespace

InformFileParts SplitInformFile(const std::string& text) {
  std::string rest = ScrambleText(text, false);  // a plain text comes back unchanged
  TakeField(rest);                               // whatever precedes the first "|"
  InformFileParts parts;
  parts.token = TakeField(rest);
  TakeField(rest);
  TakeField(rest);
  parts.content = rest;
  return parts;
}

bool IsWebAddress(const std::string& address) {
  const std::string trimmed = Trim(address);
  for (const char* scheme : {"http://", "https://"}) {
    const std::string prefix = scheme;
    if (trimmed.size() > prefix.size() && StartsWith(prefix, trimmed, true)) return true;
  }
  return false;
}

}  // namespace kv
