// The agent's boxes through the message-box shortcuts, with the ORIGINAL file's settings.
#include "agent/agent_boxes_win.h"

#include "agent/update_info_win.h"
#include "system/utils_win.h"
#include "ui/message_boxes_win.h"

namespace kv {

namespace {

// The character set is read again from the ORIGINAL file for every box, so a changed setting shows
// on the next box; its 64-bit value is narrowed to int.
int BoxCharset() { return static_cast<int>(ReadOriginalInt(OriginalKey::CharSet)); }
std::string BoxButtons() { return ReadOriginalText(OriginalKey::BtnText); }

}  // namespace

// Returns AskYesNo's answer unchanged; the mode's enum number (0, 1 or 2) is turned into the owner
// code, and the caption is the ORIGINAL file's Confirm text.
bool AgentConfirmBox(const std::string& text, BoxMode mode) {
  return AskYesNo(OwnerCode(static_cast<int>(mode)), text, ReadOriginalText(OriginalKey::Confirm), BoxButtons(),
                  BoxCharset());
}

// Built the same way as the confirm box, with the Attention caption and no answer returned.
void AgentAttentionBox(const std::string& text, BoxMode mode) {
  ShowAttention(OwnerCode(static_cast<int>(mode)), text, ReadOriginalText(OriginalKey::Attention), BoxButtons(),
                BoxCharset());
}

void AgentErrorBox(const std::string& text, BoxMode mode) {
  ShowError(OwnerCode(static_cast<int>(mode)), text, ReadOriginalText(OriginalKey::Error), BoxButtons(),
            BoxCharset());
}

}  // namespace kv
