// The status line above the progress bars in the language's font and reading order.
// State: the font given to the label last (replaced on the next call).
// Used by the setup run, the web download and the agent's download status.
#pragma once

#include <windows.h>

#include <string>

namespace kv {

// Character sets 177 and 178 (Hebrew, Arabic) read right to left, right-aligned.
void SetStatusText(HWND label, const std::string& text, const std::string& fontName,
                   int fontSize, int charSet);

}  // namespace kv
