// The message-box shortcuts every flow uses: error, attention and the two questions,
// with the standard captions and buttons, the owner codes and right-to-left charsets.
// No state of its own (the box font is msgbox_win's). Used by the setup run, the web
// stub, extraction's disk prompts and the agent's boxes.
#pragma once

#include <windows.h>

#include <string>

namespace kv {

// The owner of a box is a window, or one of the codes below (passed as OwnerCode(n)):
//   0 - the caption goes into the text as a heading; active window is the owner
//   1 - active window is the owner
//   2 - as 1, and the box's Close item is disabled
using BoxOwner = HWND;
inline BoxOwner OwnerCode(int code) {
  return reinterpret_cast<BoxOwner>(static_cast<INT_PTR>(code));
}
constexpr UINT MB_KV_NOCLOSE = 0x10000000;  // box style bit: disable the Close item

int ShowMessageBox(BoxOwner owner, const std::string& text, const std::string& caption,
                   const std::string& buttons, int charset, UINT style, DWORD timeoutMs);
void ShowError(BoxOwner owner, const std::string& text, const std::string& caption = "",
               const std::string& buttons = "", int charset = 0);
void ShowAttention(BoxOwner owner, const std::string& text, const std::string& caption = "",
                   const std::string& buttons = "", int charset = 0, DWORD timeoutMs = 0);
bool AskYesNo(BoxOwner owner, const std::string& text, const std::string& caption = "",
              const std::string& buttons = "", int charset = 0, DWORD timeoutMs = 0);
bool AskOkCancel(BoxOwner owner, const std::string& text, const std::string& caption = "",
                 const std::string& buttons = "", int charset = 0);

}  // namespace kv
