// The rich-text notice window (class "KRichEditBox"): a resizable window with a read-only
// rich-edit control and, with an address, a button strip whose button opens it. State:
// none between calls (each call makes its own window, fonts and loop). Used by the
// agent's inform.
#pragma once

#include <windows.h>

#include <string>

namespace kv {

// Shows content (rich text or plain) in a width x height window centred on the primary
// screen and runs it until it is destroyed: true. Empty content with an address (spaces
// trimmed) opens the address with the shell instead: true. Both empty: false.
bool ShowInformNotice(HWND owner, const std::string& caption, const std::string& buttonCaption,
                      const std::string& content, const std::string& address, int width,
                      int height, bool rightToLeft, const std::string& fontName, int fontSize,
                      int charset);

}  // namespace kv
