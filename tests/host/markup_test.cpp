// Message-box rules: markup and bold runs, button sets, keyboard choices, measuring
// and geometry.
#include "ui/markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/text.h"

namespace kv {
namespace {

std::string Runs(const PreparedText& prepared) {
  std::string text;
  for (const BoldRun& run : prepared.boldRuns) {
    text += "[" + std::to_string(run.start) + "," + std::to_string(run.end) + ")";
  }
  return text;
}

TEST(PrepareMessageText, MarkupTable) {
  const struct {
    const char* markup;
    const char* text;
    const char* runs;
  } cases[] = {
      {"Please insert <B>DISK #2</B> and press OK to continue",
       "Please insert DISK #2 and press OK to continue", "[14,21)"},
      {"one<p>two", "one\r\ntwo", ""},
      {"one\\\\ntwo", "one\r\ntwo", ""},          // backslash, backslash, n
      {"one\\\\Ntwo", "one\\\\Ntwo", ""},         // capital N stays as it is
      {"a\\\\tb<t>c<T>d", "a\tb\tc\td", ""},
      {"a\\nb", "a\\nb", ""},                     // one backslash is no escape
      {"<b>unclosed", "unclosed", ""},
      {"lone</B> close", "lone close", ""},
      {"</b>x<b>y</b>", "xy", ""},                // the close before the open pairs with it
      {"<b></b>x", "x", ""},                      // an empty run is not recorded
      {"<B>a</b> <b>b</B>", "a b", "[0,1)[2,3)"},
      {"<<b>CONFIRM</b><P><P>Go on?<P>", "CONFIRM\r\n\r\nGo on?\r\n", "[0,7)"},
      {"x<<b>y</b>", "x<y", "[2,3)"},             // only at the very start
      {"<i>other tags</i> stay", "<i>other tags</i> stay", ""},
      {"<b>l1<p>l2</b>", "l1\r\nl2", "[0,6)"},    // CR LF counts two characters
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const PreparedText prepared = PrepareMessageText(c.markup);
    EXPECT_EQ(prepared.text, c.text) << c.markup;
    EXPECT_EQ(Runs(prepared), c.runs) << c.markup;
  }
}

TEST(PrepareMessageText, HeadingFromShortcuts) {
  const PreparedText confirm = PrepareMessageText(MessageWithHeading("Go on?", "Confirm"));
  EXPECT_EQ(confirm.text, "CONFIRM\r\n\r\nGo on?\r\n");
  EXPECT_EQ(Runs(confirm), "[0,7)");
  const PreparedText custom = PrepareMessageText(MessageWithHeading("Text", "Notice"));
  EXPECT_EQ(custom.text, "Notice\r\n\r\nText\r\n");
  EXPECT_EQ(Runs(custom), "[0,6)");
}

std::string Captions(const std::vector<BoxButton>& buttons) {
  std::string text;
  for (const BoxButton& button : buttons) text += button.caption + "=" + std::to_string(button.result) + " ";
  return text;
}

TEST(BoxButtons, SetsFromTheList) {
  const struct {
    std::uint32_t style;
    const char* buttons;
  } cases[] = {
      {0, "&OK=1 "},
      {1, "&OK=1 &Cancel=2 "},
      {2, "&Abort=3 &Retry=4 &Ignore=5 "},
      {3, "&Yes=6 &No=7 &Cancel=2 "},
      {4, "&Yes=6 &No=7 "},
      {5, "&Retry=4 &Cancel=2 "},
      {6, ""},
      {0x24 | 0x300, "&Yes=6 &No=7 "},  // other bits do not change the set
  };
  for (const auto& c : cases) EXPECT_EQ(Captions(BoxButtons(StandardButtons, c.style)), c.buttons) << c.style;
  EXPECT_EQ(Captions(BoxButtons("|Ja|Nein|", 4)), "=6 =7 ");       // items 2 and 3 missing
  EXPECT_EQ(Captions(BoxButtons("", 1)), "=1 =2 ");
  EXPECT_EQ(Captions(BoxButtons("^O|K^Abbr^", 1)), "O|K=1 Abbr=2 ");  // any separator
}

TEST(DefaultButtonIndex, ModuloTheCount) {
  const struct {
    std::uint32_t style;
    int count;
    int index;
  } cases[] = {
      {0x000, 3, 0}, {0x100, 3, 1}, {0x200, 3, 2},  // MB_DEFBUTTON1..3
      {0x203, 3, 2},                                 // YESNOCANCEL + DEFBUTTON3: Cancel
      {0x204, 2, 0},                                 // YESNO + DEFBUTTON3: Yes
      {0x300, 2, 1}, {0x100, 1, 0}, {0x200, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultButtonIndex(c.style, c.count), c.index) << c.style;
}

TEST(Keyboard, AltCharactersAndLetterKeys) {
  const std::vector<BoxButton> yesNo = BoxButtons(StandardButtons, 4);
  EXPECT_EQ(ButtonForAltChar(yesNo, 'n'), 1);
  EXPECT_EQ(ButtonForAltChar(yesNo, 'N'), 1);
  EXPECT_EQ(ButtonForAltChar(yesNo, 'y'), 0);
  EXPECT_EQ(ButtonForAltChar(yesNo, 'x'), -1);
  EXPECT_EQ(ButtonForLetterKey(yesNo, 'N'), 1);
  EXPECT_EQ(ButtonForLetterKey(yesNo, 'Y'), 0);
  EXPECT_EQ(ButtonForLetterKey(yesNo, 'O'), -1);
  EXPECT_EQ(ButtonForLetterKey(yesNo, '1'), -1);  // digits choose nothing
  EXPECT_EQ(ButtonForLetterKey(yesNo, 0x70), -1); // F1

  // Several matches: Alt takes the leftmost, a letter key the rightmost.
  const std::vector<BoxButton> twins = {{"&Save", 1}, {"&Skip", 2}, {"Stop", 3}, {"Go &Home", 4}};
  EXPECT_EQ(ButtonForAltChar(twins, 's'), 0);
  EXPECT_EQ(ButtonForLetterKey(twins, 'S'), 2);  // no "&": its first character counts
  EXPECT_EQ(ButtonForLetterKey(twins, 'H'), 3);  // the letter after the first "&"
  EXPECT_EQ(ButtonForLetterKey(twins, 'G'), -1);
}

TEST(Keyboard, FocusStepsWrapAround) {
  const struct {
    int current, count;
    bool forward;
    int next;
  } cases[] = {
      {0, 3, true, 1},  {2, 3, true, 0},  {0, 3, false, 2}, {1, 3, false, 0},
      {-1, 3, true, 0}, {-1, 3, false, 1},  // none focused: first, or second-to-last
      {-1, 1, false, 0}, {0, 1, true, 0},   {0, 0, true, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NextButtonIndex(c.current, c.count, c.forward), c.next)
        << c.current << " of " << c.count << (c.forward ? " forward" : " back");
  }
}

// One pixel per character stands in for a font.
int CharWidth(const std::string& piece) { return static_cast<int>(piece.size()); }

TEST(MeasureBoxText, LinesWidthCapAndExtraLines) {
  const struct {
    std::string text;
    int width, height;
  } cases[] = {
      {"", 11, 13},                              // an empty text counts as one space
      {"abc", 13, 13},
      {"abc\r\nlonger line", 21, 26},
      {"abc\r\n", 13, 13},                       // an empty last piece is skipped
      {"abc\r\n\r\nx", 13, 39},                  // an empty middle piece is a line
      {std::string(700, 'w'), 600, 26},          // capped; one extra line
      {std::string(1200, 'w') + "\r\nx", 600, 52},
      {std::string(590, 'w'), 600, 13},
  };
  for (const auto& c : cases) {
    const TextExtent extent = MeasureBoxText(c.text, 13, CharWidth);
    EXPECT_EQ(extent.width, c.width) << c.text.substr(0, 20);
    EXPECT_EQ(extent.height, c.height) << c.text.substr(0, 20);
  }
}

TEST(BoxGeometry, SizesAndPlacement) {
  EXPECT_EQ(BoxLineHeight(13, 0, "Tahoma"), 13);
  EXPECT_EQ(BoxLineHeight(13, 2, " ms pgothic "), 16);

  const BoxMetrics metrics{3, 3, 19};
  EXPECT_EQ(BoxWidthFor(metrics, 21), 360);       // the minimum
  EXPECT_EQ(BoxWidthFor(metrics, 199), 6 + 199 + 54 + 128);
  EXPECT_EQ(BoxWidthFor(metrics, 610), 6 + 610 + 54 + 64);
  EXPECT_EQ(BoxHeightFor(metrics, 13), 6 + 19 + 13 + 36 + 90);
  EXPECT_EQ(BoxHeightFor(metrics, 39), 6 + 19 + 39 + 36 + 64);

  const BoxRect text = TextControlRect(354, 144, 21, 13);
  EXPECT_EQ(text.left, 54 + (354 - 54 - 21) / 2);
  EXPECT_EQ(text.top, (144 - 36 - 13) / 2);
  EXPECT_EQ(text.width, 21);
  EXPECT_EQ(text.height, 144 - text.top - 39);

  const int lefts[3] = {354 - 220, 354 - 150, 354 - 80};
  for (int i = 0; i < 3; ++i) {
    const BoxRect button = ButtonRect(i, 3, 354, 144);
    EXPECT_EQ(button.left, lefts[i]);
    EXPECT_EQ(button.top, 144 - 29);
    EXPECT_EQ(button.width, 70);
    EXPECT_EQ(button.height, 23);
  }
  EXPECT_EQ(ButtonRect(0, 1, 354, 144).left, 354 - 80);
  EXPECT_EQ(ButtonRect(0, 2, 354, 144).left, 354 - 150);
}

}  // namespace
}  // namespace kv
