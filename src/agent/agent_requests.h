// Requests that the plain agent passes on to its running X_ copy: where that copy lives,
// how a "/WM_MSG=" value reads, and the raw "/TRANSIENTx=" override list kept for the
// agent code. State: that override text. Used by request forwarding (handle_param_win.h).
#pragma once

#include <cstdint>
#include <string>

namespace kv {

// The X_ copy of an executable: its folder, "X_", then its file name.
std::string XCopyPathOf(const std::string& exePath);
// Class of the X_ copy's main window: ".AutoUpdate.X_" plus the agent name cut at its first dot.
std::string XClassNameFor(const std::string& agentName);

// A "/WM_MSG=" value "window:message", both decimal; a missing or non-numeric field is 0.
struct LocalMsgRequest {
  std::int64_t window = 0;
  std::int64_t message = 0;
};
// The value wrapped in ":" on both sides, as it is logged and read as a list.
std::string WrappedLocalMsgValue(const std::string& value);
LocalMsgRequest ParseLocalMsgValue(const std::string& value);

// The "/TRANSIENTx=" override list as given on the command line, kept until the agent
// applies it to its update overrides. Empty and not given until set.
void SetTransientOverridesText(const std::string& text);
std::string TransientOverridesText();
bool TransientOverridesGiven();

}  // namespace kv
