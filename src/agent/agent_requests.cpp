// Platform-free pieces of the plain agent's request forwarding.
#include "agent/agent_requests.h"

#include "system/switches.h"
#include "system/text.h"

namespace kv {

namespace {

// Process-wide; each call to SetTransientOverridesText replaces the text rather than adding to it.
std::string transientOverrides;
bool transientOverridesGiven = false;

// A missing field, or one TextToInt64 refuses, reads as 0 instead of failing the request.
std::int64_t FieldAsInt(const std::string& list, int index) {
  std::int64_t value = 0;
  if (!TextToInt64(ListItem(list, index, ""), value)) return 0;
  return value;
}

}  // namespace

// "C:\App\agent.exe" gives "C:\App\X_agent.exe"; a bare "agent.exe" gives "X_agent.exe".
std::string XCopyPathOf(const std::string& exePath) {
  const std::size_t cut = exePath.rfind('\\');
  if (cut == std::string::npos) return "X_" + exePath;
  return exePath.substr(0, cut + 1) + "X_" + exePath.substr(cut + 1);
}

std::string WrappedLocalMsgValue(const std::string& value) { return ":" + value + ":"; }

// Value "1234:1125" becomes the list ":1234:1125:", whose fields 0 and 1 give window 1234 and
// message 1125.
LocalMsgRequest ParseLocalMsgValue(const std::string& value) {
  const std::string list = WrappedLocalMsgValue(value);
  LocalMsgRequest request;
  request.window = FieldAsInt(list, 0);
  request.message = FieldAsInt(list, 1);
  return request;
}

void SetTransientOverridesText(const std::string& text) {
  transientOverrides = text;
  transientOverridesGiven = true;
}

std::string TransientOverridesText() { return transientOverrides; }
bool TransientOverridesGiven() { return transientOverridesGiven; }

// "agent.exe" gives ".AutoUpdate.X_agent" before FittingClassName; a name without a dot is used
// whole.
std::string XClassNameFor(const std::string& agentName) {
  return FittingClassName(".AutoUpdate.X_" + agentName.substr(0, agentName.find('.')));
}

}  // namespace kv
