// KMsgBox, the stub's own modal message box: marked-up text in a rich-edit control,
// the language's font, replaceable button captions, a timeout and AutoPlay cancel.
// State: the box font settings (SetMsgBoxFont) and the rich-edit library, kept loaded.
// Used through ShowMessageBox and its shortcuts (ui/message_boxes_win.h) by every flow that asks.
#pragma once

#include <windows.h>

#include <string>

namespace kv {

// Face, size in points and character set of every later box. size 0 keeps the size.
// Start: "Tahoma", 8, DEFAULT_CHARSET.
void SetMsgBoxFont(const std::string& faceName, int size, int charset);

// Shows one box and runs it modally until it closes. text carries the markup ("<P>",
// "<T>", "<B>".."</B>", the "\\n" and "\\t" escapes); buttons is a delimited list of
// captions (items as in StandardButtons); style holds the MB_ bits plus MB_KV_NOCLOSE;
// timeoutMs > 0 chooses the first button when it runs out. Returns the chosen button's
// id, 0 when the box was closed without one.
int RunMsgBox(HWND parent, const std::string& text, const std::string& caption,
              const std::string& buttons, UINT style, int timeoutMs);

}  // namespace kv
