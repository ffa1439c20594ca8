// Message-box rules without windows; see markup.h.
#include "ui/markup.h"

#include "system/text.h"

namespace kv {

namespace {

// The bold tags are matched against the upper-case copy, so "<b>" and "<B>" both count.
constexpr char BoldOpen[] = "<B>";
constexpr char BoldClose[] = "</B>";

// Upper-cases ASCII only: 'a'..'z' drop by 32, and every other byte, including any non-ASCII
// letter, comes back unchanged.
char UpperChar(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch; }

}  // namespace

// ---- Text markup ----------------------------------------------------------

PreparedText PrepareMessageText(const std::string& markup) {
  PreparedText prepared;
  std::string text = PlainMessageText(markup);
  // A heading written "<<b>Title" loses its first "<" and becomes "<b>Title", so the loop below
  // turns that tag into a bold run.
  if (text.compare(0, 4, "<<b>") == 0) text.erase(0, 1);

  // The upper-case copy finds the tags in any case; both copies lose the same ranges.
  std::string upper = UpperCase(text);
  for (;;) {
    // Offsets found in the upper-case copy are used on text as well, so both strings must stay the
    // same length through every erase.
    const std::size_t open = upper.find(BoldOpen);
    if (open == std::string::npos) break;
    text.erase(open, 3);
    upper.erase(open, 3);
    // The search runs after "<B>" is removed, so the run's end is already in shifted terms:
    // "a<B>bc</B>d" becomes "abcd" with the run 1..3.
    const std::size_t close = upper.find(BoldClose);
    // A "<B>" with no "</B>" after it leaves no run, yet the loop still ends, because each pass
    // removes one "<B>".
    if (close != std::string::npos && close > open) {
      text.erase(close, 4);
      upper.erase(close, 4);
      prepared.boldRuns.push_back({static_cast<int>(open), static_cast<int>(close)});
    }
  }
  prepared.text = ReplaceAll(text, BoldClose, "", true);
  return prepared;
}

// ---- Buttons --------------------------------------------------------------

std::vector<BoxButton> BoxButtons(const std::string& buttonList, std::uint32_t style) {
  struct Slot {
    int item;    // in the standard list "|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|"
    int result;
  };
  // Each slot pairs a position in the caller's button list with the dialog result id; None fills
  // unused places and is skipped.
  constexpr Slot Ok{0, 1}, Cancel{1, 2}, Yes{2, 6}, No{3, 7}, Abort{4, 3}, Retry{5, 4},
      Ignore{6, 5}, None{-1, 0};
  // The button sets by style: OK, OK-Cancel, Abort-Retry-Ignore, Yes-No-Cancel, Yes-No,
  // Retry-Cancel.
  static constexpr Slot Sets[][3] = {{Ok, None, None},         {Ok, Cancel, None},
                                     {Abort, Retry, Ignore},   {Yes, No, Cancel},
                                     {Yes, No, None},          {Retry, Cancel, None}};
  std::vector<BoxButton> buttons;
  // The low four style bits pick the set, e.g. MB_YESNOCANCEL (3) gives Yes, No, Cancel; the
  // values 6..15 give no buttons at all.
  const std::uint32_t set = style & BoxButtonSetMask;
  if (set >= sizeof Sets / sizeof Sets[0]) return buttons;
  for (const Slot& slot : Sets[set])
    if (slot.item >= 0) buttons.push_back({ListItem(buttonList, slot.item, ""), slot.result});
  return buttons;
}

int DefaultButtonIndex(std::uint32_t style, int count) {
  if (count <= 0) return 0;
  // Bits 8..11 read as a number and wrapped to the button count: MB_DEFBUTTON2 (0x100) gives 1,
  // and MB_DEFBUTTON3 (0x200) with two buttons gives 0.
  int index = static_cast<int>((style & BoxDefaultButtonMask) >> 8) % count;
  if (index < 0) index += count;
  return index;
}

// ---- Keyboard -------------------------------------------------------------

int ButtonForAltChar(const std::vector<BoxButton>& buttons, char ch) {
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const std::string& caption = buttons[i].caption;
    // Position 1 is checked because captions lead with "&", as in "&Yes"; Alt+y and Alt+Y both
    // match 'Y', while a lower-case caption letter matches only itself.
    if (caption.size() >= 2 && (caption[1] == ch || caption[1] == UpperChar(ch))) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

int ButtonForLetterKey(const std::vector<BoxButton>& buttons, int virtualKey) {
  if (virtualKey < 'A' || virtualKey > 'Z') return -1;
  // found is overwritten on each match, so the last matching button wins; "&No" with key 'N'
  // compares caption[1].
  int found = -1;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const std::string& caption = buttons[i].caption;
    const std::size_t amp = caption.find('&');
    const std::size_t at = (amp == std::string::npos) ? 0 : amp + 1;
    if (at < caption.size() && UpperChar(caption[at]) == virtualKey) found = static_cast<int>(i);
  }
  return found;
}

int NextButtonIndex(int current, int count, bool forward) {
  if (count <= 0) return -1;
  // Wraps both ways: current 2 of 3 forward gives 0, and current 0 backward gives -1 % 3 = -1,
  // corrected to 2.
  int next = (current + (forward ? 1 : -1)) % count;
  if (next < 0) next += count;
  return next;
}

// ---- Measuring and geometry -----------------------------------------------

int BoxLineHeight(int fontHeight, int externalLeading, const std::string& faceName) {
  return fontHeight + externalLeading + (SameTrimmedText(faceName, "MS PGothic") ? 1 : 0);
}

TextExtent MeasureBoxText(const std::string& text, int lineHeight,
                          const std::function<int(const std::string&)>& pieceWidth) {
  // An empty text is measured as one space, so the box still gets one line's height and a non-zero
  // width.
  const std::string measured = text.empty() ? std::string(" ") : text;
  TextExtent extent;
  std::size_t start = 0;
  for (;;) {
    const std::size_t lineEnd = measured.find("\r\n", start);
    const bool last = lineEnd == std::string::npos;
    const std::string piece = measured.substr(start, last ? std::string::npos : lineEnd - start);
    // A text ending in CR LF adds no line for the empty remainder after it.
    if (last && piece.empty()) break;
    const int width = pieceWidth(piece);
    if (width + 10 > extent.width) extent.width = width + 10;
    // Lines a piece wraps to: a 700-pixel piece gives 700 / 600 + 1 = 2 lines, while the width is
    // capped at 600 afterwards.
    extent.height += lineHeight * (width / BoxTextWidthLimit + 1);
    if (last) break;
    start = lineEnd + 2;
  }
  if (extent.width > BoxTextWidthLimit) extent.width = BoxTextWidthLimit;
  return extent;
}

int BoxWidthFor(const BoxMetrics& metrics, int controlWidth) {
  // Narrow text gets the wider margins; with frame 4 and control 150 that is 8 + 150 + 54 + 128 =
  // 340, raised to the 360 minimum.
  const int margin = controlWidth < 200 ? 64 : 32;
  const int width = 2 * metrics.frameWidth + controlWidth + BoxBandWidth + 2 * margin;
  return width < BoxMinimumWidth ? BoxMinimumWidth : width;
}

int BoxHeightFor(const BoxMetrics& metrics, int controlHeight) {
  // 36 is the button strip at the bottom; with frame 4, caption 19 and control 30 that is 8 + 19 +
  // 30 + 36 + 90 = 183.
  const int margin = controlHeight < 39 ? 45 : 32;
  return 2 * metrics.frameHeight + metrics.captionHeight + controlHeight + 36 + 2 * margin;
}

BoxRect TextControlRect(int clientWidth, int clientHeight, int controlWidth, int controlHeight) {
  BoxRect rect;
  // Centred horizontally in the space right of the band, and vertically above the 36-pixel strip.
  rect.left = BoxBandWidth + (clientWidth - BoxBandWidth - controlWidth) / 2;
  rect.top = (clientHeight - 36 - controlHeight) / 2;
  rect.width = controlWidth;
  // The height is stretched down to 39 pixels above the client bottom instead of keeping
  // controlHeight.
  rect.height = clientHeight - rect.top - 39;
  return rect;
}

BoxRect ButtonRect(int index, int count, int clientWidth, int clientHeight) {
  BoxRect rect;
  // The last button's left edge sits 80 pixels from the right and each earlier one 70 further
  // left: client width 400 with two buttons gives 250 and 320.
  rect.left = clientWidth - 80 - BoxButtonWidth * (count - 1 - index);
  // 29 from the bottom leaves 6 pixels under a 23-pixel button, inside the 35-pixel button-face
  // strip.
  rect.top = clientHeight - 29;
  rect.width = BoxButtonWidth;
  rect.height = BoxButtonHeight;
  return rect;
}

}  // namespace kv
