// The agent's three message boxes, dressed with the ORIGINAL file's MsgBox settings
// (captions, button captions, character set): confirm (Yes/No), attention, error.
// mode 0 puts the caption as a bold heading above the text, 1 shows the text plainly,
// 2 as 1 without the Close command. No state. Used by downloads, update and the cycle.
#pragma once

#include <string>

namespace kv {

// Question icon, Yes and No; true for Yes.
bool AgentConfirmBox(const std::string& text, int mode);
// Exclamation icon, one button.
void AgentAttentionBox(const std::string& text, int mode);
// Error icon, one button.
void AgentErrorBox(const std::string& text, int mode);

}  // namespace kv
