/*
 * Applies the text, alignment, reading order and a newly created font to a static status label.
 * The label's previous font, held in statusFont, is deleted once the new font is set.
 */
#include "ui/status_text_win.h"

#include <cmath>

#include "system/utils_win.h"

namespace kv {
namespace {
HFONT statusFont = nullptr;
}  // namespace

void SetStatusText(HWND label, const std::string& text, const std::string& fontName,
                   int fontSize, int charSet) {
  if (!label) return;
  const bool rightToLeft = charSet == 177 || charSet == 178;
  // Only the static type bits are cleared, so the alignment below replaces the old alignment
  // instead of combining with it.
  LONG_PTR style = GetWindowLongPtrA(label, GWL_STYLE) & ~static_cast<LONG_PTR>(SS_TYPEMASK);
  style |= rightToLeft ? SS_RIGHT : SS_LEFT;
  SetWindowLongPtrA(label, GWL_STYLE, style | WS_VISIBLE);
  SetWindowLongPtrA(label, GWL_EXSTYLE, rightToLeft ? WS_EX_RTLREADING : 0);

  // A negative height asks CreateFontA for the character height in pixels. For example, 9 points
  // with ScreenDpi() at 96 gives -lround(9*96/72) = -12.
  const int height = -static_cast<int>(std::lround(fontSize * ScreenDpi() / 72.0));
  HFONT font = CreateFontA(height, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE,
                           static_cast<BYTE>(charSet), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, fontName.c_str());
  if (font) {
    SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // The label keeps using the new font; the one it had before is ours to free.
    if (statusFont) DeleteObject(statusFont);
    statusFont = font;
  }
  SetWindowTextA(label, text.c_str());
}

}  // namespace kv
