// The agent's three message boxes, dressed with the ORIGINAL file's MsgBox settings
// (captions, button captions, character set): confirm (Yes/No), attention, error.
// The box mode says how the caption and the Close command appear. No state. Used by
// downloads, update and the cycle.
#pragma once

#include <string>

namespace kv {

enum class BoxMode {
  Heading = 0,  // the caption as a bold heading above the text
  Plain = 1,    // the text as it is
  NoClose = 2,  // as Plain, without the Close command
};

// Question icon, Yes and No; true for Yes.
bool AgentConfirmBox(const std::string& text, BoxMode mode);
// Exclamation icon, one button.
void AgentAttentionBox(const std::string& text, BoxMode mode);
// Error icon, one button.
void AgentErrorBox(const std::string& text, BoxMode mode);

}  // namespace kv
