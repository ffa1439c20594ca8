// The rules of the stub's own message box that need no window: the text markup with
// its bold runs, the button sets and captions, the keyboard choices, text measuring
// and the box geometry. Keeps no state. Used by msgbox_win.cpp for every box shown.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv {

// ---- Style bits (the system message box's layout) -------------------------
constexpr std::uint32_t BoxButtonSetMask = 0x0000000F;
constexpr std::uint32_t BoxIconMask = 0x000000F0;
constexpr std::uint32_t BoxDefaultButtonMask = 0x00000F00;
constexpr std::uint32_t BoxRightAlignBit = 0x00080000;   // MB_RIGHT
constexpr std::uint32_t BoxRtlReadingBit = 0x00100000;   // MB_RTLREADING
constexpr std::uint32_t BoxNoCloseBit = 0x10000000;      // private: Close item greyed

// ---- Text markup ----------------------------------------------------------
// A stretch of bold characters: 0-based offsets, start inclusive, end exclusive.
// CR LF counts as two characters, as in a rich-edit 1.0 control.
struct BoldRun {
  int start = 0;
  int end = 0;
};

struct PreparedText {
  std::string text;               // what the control shows
  std::vector<BoldRun> boldRuns;  // in the order the "<B>" tags were met
};

// Paragraph, tab and escape replacement, the "<<b>" heading form, then the bold
// runs: each "<B>" pairs with the first "</B>" after it; a "<B>" with none is
// dropped, and every "</B>" left over is removed (all tags in any letter case).
PreparedText PrepareMessageText(const std::string& markup);

// ---- Buttons --------------------------------------------------------------
struct BoxButton {
  std::string caption;  // item of the caller's button list; empty when missing
  int result = 0;       // IDOK 1, IDCANCEL 2, IDABORT 3, IDRETRY 4, IDIGNORE 5, IDYES 6, IDNO 7
};

// Buttons from left to right for the button-set bits of style; none for a set above 5.
std::vector<BoxButton> BoxButtons(const std::string& buttonList, std::uint32_t style);
// Index of the default button: the default-button bits modulo count (0 when count is 0).
int DefaultButtonIndex(std::uint32_t style, int count);

// ---- Keyboard -------------------------------------------------------------
// Alt plus ch: the leftmost button whose caption's second character is ch or
// ch upper-cased; -1 when none.
int ButtonForAltChar(const std::vector<BoxButton>& buttons, char ch);
// Letter key 'A'..'Z': the rightmost button with that letter (any case) right after
// its caption's first "&", or as its first character when it has no "&"; -1 when none.
int ButtonForLetterKey(const std::vector<BoxButton>& buttons, int virtualKey);
// Focus step with wrap-around; current -1 means no button has focus.
int NextButtonIndex(int current, int count, bool forward);

// ---- Measuring and geometry -----------------------------------------------
constexpr int BoxTextWidthLimit = 600;
constexpr int BoxMinimumWidth = 360;
constexpr int BoxBandWidth = 54;        // the coloured band at the left
constexpr int BoxButtonWidth = 70;
constexpr int BoxButtonHeight = 23;

// Line height of the box font; "MS PGothic" gets one pixel more.
int BoxLineHeight(int fontHeight, int externalLeading, const std::string& faceName);

struct TextExtent {
  int width = 0;
  int height = 0;
};
// Width and height the text needs: every CR LF piece (an empty text counts as one
// space; an empty last piece is skipped) adds its width + 10 to the maximum and one
// line per started 600 pixels; the width is capped at 600.
TextExtent MeasureBoxText(const std::string& text, int lineHeight,
                          const std::function<int(const std::string&)>& pieceWidth);

struct BoxMetrics {
  int frameWidth = 0;
  int frameHeight = 0;
  int captionHeight = 0;
};
// Outer box size for a text control of outer size controlWidth x controlHeight.
int BoxWidthFor(const BoxMetrics& metrics, int controlWidth);
int BoxHeightFor(const BoxMetrics& metrics, int controlHeight);

struct BoxRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};
// The text control inside the client area: centred right of the band, reaching down
// to just above the button strip.
BoxRect TextControlRect(int clientWidth, int clientHeight, int controlWidth, int controlHeight);
// Button index of count, right-aligned at the bottom of the client area.
BoxRect ButtonRect(int index, int count, int clientWidth, int clientHeight);

}  // namespace kv
