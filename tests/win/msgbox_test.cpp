// The stub's own message box under Wine: what it shows, how it is laid out and how it
// answers keys, clicks, the timer and the system's messages. Each box runs modally on
// the test's thread and is driven from a second thread.
#include "ui/msgbox_win.h"

#include <gtest/gtest.h>
#include <richedit.h>

#include <string>
#include <utility>
#include <vector>

#include "support/msgbox_driver.h"
#include "system/sysinfo_win.h"
#include "system/utils_win.h"
#include "ui/message_boxes_win.h"

namespace kv {
namespace {

using kvtest::BoxView;
using kvtest::DriveBox;
using kvtest::ReadBox;
using Ranges = std::vector<std::pair<int, int>>;

// Safety net: a box the driver misses still ends, with its first button.
constexpr int kSafetyTimeout = 20000;

int Width(const RECT& rect) { return rect.right - rect.left; }
int Height(const RECT& rect) { return rect.bottom - rect.top; }

// Shows a box, reads it once laid out, then answers with the given action.
struct Shown {
  BoxView view;
  int result = -1;
};

// DriveBox runs the modal RunMsgBox on the calling thread and passes the box window to the second
// lambda on the driving thread. The view is read before the answer, so it shows the laid-out box.
// The result is RunMsgBox's return value, and kSafetyTimeout ends a box the answer never reaches.
Shown ShowAndAnswer(const std::string& text, UINT style, const std::function<void(HWND)>& answer,
                    const std::string& caption = "Setup",
                    const std::string& buttons = StandardButtons) {
  Shown shown;
  shown.result = DriveBox(
      [&] { return RunMsgBox(nullptr, text, caption, buttons, style, kSafetyTimeout); },
      [&](HWND box) {
        shown.view = ReadBox(box);
        answer(box);
      });
  return shown;
}

void PressReturn(HWND box) { kvtest::PressKey(box, VK_RETURN); }

// With owner code 0, AskYesNo puts a heading and a blank line above the text. The heading is
// "CONFIRM" in capitals for caption "Confirm" but "Notice" unchanged. Only the heading is bold, so
// "CONFIRM" gives the range {0, 7}. Clicking the first button makes AskYesNo true, which maps to
// IDYES.
TEST(MsgBoxText, HeadingForOwnerCodeZero) {
  struct Case {
    std::string caption, text, heading;
  };
  const Case cases[] = {{"Confirm", "Go on?", "CONFIRM"}, {"Notice", "Go on?", "Notice"}};
  for (const Case& c : cases) {
    BoxView view;
    const int result = DriveBox(
        [&] { return AskYesNo(OwnerCode(0), c.text, c.caption, "", 0, kSafetyTimeout) ? IDYES : IDNO; },
        [&](HWND box) {
          view = ReadBox(box);
          kvtest::ClickButton(view.buttons.at(0));
        });
    EXPECT_EQ(result, IDYES) << c.caption;
    EXPECT_EQ(view.caption, c.caption);
    EXPECT_EQ(view.text, c.heading + "\r\n\r\n" + c.text + "\r\n");
    EXPECT_EQ(view.boldRanges, (Ranges{{0, static_cast<int>(c.heading.size())}})) << c.caption;
  }
}

TEST(MsgBoxText, MarkupShownAndBold) {
  struct Case {
    const char* markup;
    const char* text;
    Ranges bold;
  };
  // Bold tags work in either case, and unmatched tags vanish without making anything bold. "<p>"
  // and two backslashes followed by n both become CR LF. Ranges are offsets into the shown text:
  // "Please insert " has 14 characters, so the 7 of "DISK #2" span 14 to 21.
  const Case cases[] = {
      {"Please insert <B>DISK #2</B> and press OK to continue",
       "Please insert DISK #2 and press OK to continue", {{14, 21}}},
      {"<b>unclosed bold", "unclosed bold", {}},
      {"lone</B> close", "lone close", {}},
      {"one<p>two\\\\nthree", "one\r\ntwo\r\nthree", {}},
      {"<b>l1<p>l2</b> x", "l1\r\nl2 x", {{0, 6}}},  // CR LF counts two characters
  };
  for (const Case& c : cases) {
    const Shown shown = ShowAndAnswer(c.markup, MB_OKCANCEL | MB_ICONQUESTION, PressReturn);
    EXPECT_EQ(shown.result, IDOK) << c.markup;  // Return on the focused default OK
    EXPECT_EQ(shown.view.text, c.text) << c.markup;
    EXPECT_EQ(shown.view.boldRanges, c.bold) << c.markup;
  }
}

// With empty text the box is 360 pixels wide, shows one "&OK" button, and its top-left corner is
// where CenterInWorkArea puts a box of its own size.
TEST(MsgBoxLayout, EmptyTextGivesTheMinimumWidth) {
  const Shown shown = ShowAndAnswer("", MB_OK, PressReturn);
  EXPECT_EQ(shown.result, IDOK);
  EXPECT_EQ(Width(shown.view.boxRect), 360);
  ASSERT_EQ(shown.view.buttonCaptions, (std::vector<std::string>{"&OK"}));
  // Centred in the work area.
  const POINT corner = CenterInWorkArea(Width(shown.view.boxRect), Height(shown.view.boxRect));
  EXPECT_EQ(shown.view.boxRect.left, corner.x);
  EXPECT_EQ(shown.view.boxRect.top, corner.y);
}

// A run of "W" that the box font draws at least 700 pixels wide.
std::string WideLine() {
  // Measures with Tahoma at 8 points, adding one "W" at a time until GetTextExtentPoint32A reports
  // at least 700 pixels. The old font is selected back before the new one is deleted, because a
  // font still selected into a DC is not freed.
  HDC dc = GetDC(nullptr);
  HFONT font = CreateFontA(-PointsToPixels(8), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_SWISS, "Tahoma");
  HGDIOBJ old = SelectObject(dc, font);
  std::string line;
  SIZE size = {};
  while (size.cx < 700) {
    line += "W";
    GetTextExtentPoint32A(dc, line.data(), static_cast<int>(line.size()), &size);
  }
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  return line;
}

TEST(MsgBoxLayout, WideLineIsCappedAndButtonsAreRightAligned) {
  const std::string line = WideLine();
  ASSERT_LT(line.size(), 200u);
  const Shown shown = ShowAndAnswer(line, MB_YESNOCANCEL, PressReturn);
  const BoxView& view = shown.view;
  EXPECT_EQ(view.text, line);
  // Even though the line is at least 700 pixels wide, the text control is held to 610 pixels. It
  // is centred in the space right of the 54-pixel band: for example, a client width of 700 gives a
  // left edge of 54 + 36 / 2 = 72.
  EXPECT_EQ(Width(view.editRect), 610);
  // Control centred right of the band; buttons 70 x 23 touching, the last at cw - 80.
  const int cw = view.clientRect.right, ch = view.clientRect.bottom;
  EXPECT_EQ(view.editRect.left, 54 + (cw - 54 - 610) / 2);
  EXPECT_EQ(view.editRect.bottom, ch - 39);
  ASSERT_EQ(view.buttonRects.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // Button lefts are cw - 220, cw - 150 and cw - 80, so the three 70-pixel buttons touch and end
    // 10 pixels from the right. Tops at ch - 29 with a height of 23 leave 6 pixels below them.
    EXPECT_EQ(view.buttonRects[i].left, cw - 220 + 70 * i);
    EXPECT_EQ(view.buttonRects[i].top, ch - 29);
    EXPECT_EQ(Width(view.buttonRects[i]), 70);
    EXPECT_EQ(Height(view.buttonRects[i]), 23);
  }
  EXPECT_EQ(view.buttonCaptions, (std::vector<std::string>{"&Yes", "&No", "&Cancel"}));
}

TEST(MsgBoxButtons, DefaultButtonModuloTheCount) {
  struct Case {
    UINT style;
    int focused;
    int result;
  };
  // The MB_DEFBUTTONn index is taken modulo the button count. DEFBUTTON3 focuses index 2 with
  // three buttons but wraps to 0 with Yes/No, and no flag gives index 0. Return then picks the
  // focused button.
  const Case cases[] = {
      {MB_YESNOCANCEL | MB_DEFBUTTON3, 2, IDCANCEL},
      {MB_YESNO | MB_DEFBUTTON3, 0, IDYES},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, 1, IDRETRY},
      {MB_RETRYCANCEL, 0, IDRETRY},
  };
  for (const Case& c : cases) {
    const Shown shown = ShowAndAnswer("Choose", c.style, PressReturn);
    EXPECT_EQ(shown.view.focusedButton, c.focused) << c.style;
    EXPECT_EQ(shown.view.defaultButton, c.focused) << c.style;
    EXPECT_EQ(shown.result, c.result) << c.style;
  }
}

TEST(MsgBoxButtons, CaptionsFromTheList) {
  // Captions are picked from the "|"-separated list by position: OK first, then Cancel, Yes and
  // No. So Yes/No/Cancel show "&Ja", "&Nein", "&Abbrechen", and 'N' matches "&Nein", giving IDNO.
  // A list holding only OK leaves both captions empty, yet Return still gives IDYES.
  const Shown shown = ShowAndAnswer("Weiter?", MB_YESNOCANCEL,
                                    [](HWND box) { kvtest::PressKey(box, 'N'); }, "Frage",
                                    "|&OK|&Abbrechen|&Ja|&Nein|");
  EXPECT_EQ(shown.view.buttonCaptions, (std::vector<std::string>{"&Ja", "&Nein", "&Abbrechen"}));
  EXPECT_EQ(shown.result, IDNO);
  const Shown sparse = ShowAndAnswer("x", MB_YESNO, PressReturn, "Frage", "|&OK|");
  EXPECT_EQ(sparse.view.buttonCaptions, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(sparse.result, IDYES);
}

TEST(MsgBoxKeyboard, KeysChooseButtons) {
  struct Case {
    const char* name;
    std::function<void(HWND)> keys;
    int result;
  };
  // A letter alone or with Alt, in either case, presses the button whose caption marks that
  // letter. Right moves focus forward, Left from the first button wraps to the last, and two Tabs
  // over two buttons come back to Yes. A digit with no match, Escape and F1 do nothing, and the
  // pause gives any late effect time to show before Return.
  const Case cases[] = {
      {"N", [](HWND box) { kvtest::PressKey(box, 'N'); }, IDNO},
      {"Alt+N", [](HWND box) { kvtest::PressAltChar(box, 'n'); }, IDNO},
      {"Alt+Y", [](HWND box) { kvtest::PressAltChar(box, 'Y'); }, IDYES},
      {"Right, Return", [](HWND box) { kvtest::PressKey(box, VK_RIGHT); PressReturn(box); }, IDNO},
      {"Left wraps", [](HWND box) { kvtest::PressKey(box, VK_LEFT); PressReturn(box); }, IDNO},
      {"Tab twice", [](HWND box) { kvtest::PressKey(box, VK_TAB); kvtest::PressKey(box, VK_TAB); PressReturn(box); }, IDYES},
      {"digit and Escape do nothing",
       [](HWND box) {
         kvtest::PressKey(box, '7');
         kvtest::PressKey(box, VK_ESCAPE);
         kvtest::PressKey(box, VK_F1);
         Sleep(300);
         PressReturn(box);
       },
       IDYES},
  };
  for (const Case& c : cases) {
    const Shown shown = ShowAndAnswer("Go on?", MB_YESNO | MB_ICONQUESTION, c.keys);
    EXPECT_EQ(shown.result, c.result) << c.name;
  }
}

TEST(MsgBoxTimeout, ChoosesTheFirstButton) {
  struct Case {
    UINT style;
    int result;
  };
  // With no answer, the box ends at the timeout by choosing the first button even when another is
  // the default. Elapsed time must fall between 550 and 5000 ms for the 600 ms timeout, which
  // allows for tick granularity.
  const Case cases[] = {{MB_OK | MB_ICONEXCLAMATION, IDOK},
                        {MB_YESNO | MB_DEFBUTTON2, IDYES},
                        {6, 0}};  // no buttons: the timer gives 0
  for (const Case& c : cases) {
    const DWORD start = GetTickCount();
    const int result = RunMsgBox(nullptr, "Closing soon", "Timeout", StandardButtons, c.style, 600);
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_EQ(result, c.result) << c.style;
    EXPECT_GE(elapsed, 550u) << c.style;
    EXPECT_LT(elapsed, 5000u) << c.style;
  }
}

// MB_KV_NOCLOSE greys the close command, and a close request leaves the box up for 500 ms before
// its first button is clicked. Without the bit, a close request ends the box with result 0.
TEST(MsgBoxClose, NoCloseBitGreysCloseAndKeepsTheBox) {
  bool stayed = false;
  const Shown shown = ShowAndAnswer("Wait", MB_OK | MB_KV_NOCLOSE, [&](HWND box) {
    kvtest::RequestClose(box);
    stayed = !kvtest::WaitForBoxGone(box, 500);
    kvtest::ClickButton(ReadBox(box).buttons.at(0));
  });
  EXPECT_TRUE(shown.view.closeGreyed);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(shown.result, IDOK);

  const Shown plain = ShowAndAnswer("Close me", MB_OKCANCEL, kvtest::RequestClose);
  EXPECT_FALSE(plain.view.closeGreyed);
  EXPECT_EQ(plain.result, 0);  // closed without a button
}

TEST(MsgBoxClose, OwnerCodeTwoSetsTheNoCloseBit) {
  BoxView view;
  // Owner code 2 also greys close. With the empty strings given here, ShowAttention uses
  // "Attention" as the caption and shows "Busy" with no heading.
  DriveBox([&] { ShowAttention(OwnerCode(2), "Busy", "", "", 0, kSafetyTimeout); return 0; },
           [&](HWND box) {
             view = ReadBox(box);
             PressReturn(box);
           });
  EXPECT_TRUE(view.closeGreyed);
  EXPECT_EQ(view.caption, "Attention");
  EXPECT_EQ(view.text, "Busy");
}

TEST(MsgBoxLayout, RightToLeftForHebrewAndArabic) {
  // ShowError with charset 177 or 178 right-aligns the text control and sets right-to-left
  // reading; a plain RunMsgBox sets neither.
  for (int charset : {177, 178}) {
    BoxView view;
    DriveBox([&] { ShowError(OwnerCode(1), "Text", "", "", charset); return 0; },
             [&](HWND box) {
               view = ReadBox(box);
               PressReturn(box);
             });
    EXPECT_TRUE(view.editStyle & ES_RIGHT) << charset;
    EXPECT_TRUE(view.editExStyle & WS_EX_RTLREADING) << charset;
  }
  const Shown plain = ShowAndAnswer("Text", MB_OK, PressReturn);
  EXPECT_FALSE(plain.view.editStyle & ES_RIGHT);
  EXPECT_FALSE(plain.view.editExStyle & WS_EX_RTLREADING);
}

LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// While modal, the box disables the active owner window; after it closes, the owner is enabled and
// active again. enabledDuring starts true, so it reads false only if the check ran while the box
// was up.
TEST(MsgBoxModal, DisablesAndRestoresTheActiveWindow) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = PlainProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "KvMsgBoxTestOwner";
  RegisterClassA(&windowClass);
  HWND owner = CreateWindowA("KvMsgBoxTestOwner", "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                             200, 100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(owner, nullptr);
  SetActiveWindow(owner);
  ASSERT_EQ(GetActiveWindow(), owner);

  bool enabledDuring = true;
  const Shown shown = ShowAndAnswer("Modal", MB_OK, [&](HWND box) {
    enabledDuring = IsWindowEnabled(owner) != FALSE;
    PressReturn(box);
  });
  EXPECT_EQ(shown.result, IDOK);
  EXPECT_FALSE(enabledDuring);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetActiveWindow(), owner);
  DestroyWindow(owner);
  UnregisterClassA("KvMsgBoxTestOwner", GetModuleHandleA(nullptr));
}

// A WM_QUIT posted to this thread ends the box with 0. The box posts it again with the same exit
// code 7, so PeekMessageA still finds it in the queue afterwards.
TEST(MsgBoxModal, QuitMessageEndsTheBoxAndIsPostedAgain) {
  const DWORD thread = GetCurrentThreadId();
  const int result = DriveBox([&] { return RunMsgBox(nullptr, "Quit", "Q", StandardButtons, MB_OK, kSafetyTimeout); },
                              [&](HWND) { PostThreadMessageA(thread, WM_QUIT, 7, 0); });
  EXPECT_EQ(result, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
}

// While registration is on, the box answers the registered AutoPlay-cancel message with 1.
// Registration is switched off again once the box has closed.
TEST(MsgBoxModal, AnswersQueryCancelAutoPlay) {
  RegisterAutoPlayCancel(true);
  LRESULT answer = 0;
  const Shown shown = ShowAndAnswer("Insert disk 2", MB_OKCANCEL, [&](HWND box) {
    answer = SendMessageA(box, AutoPlayCancelMsg(), 0, 0);
    PressReturn(box);
  });
  RegisterAutoPlayCancel(false);
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(shown.result, IDOK);
}

TEST(MsgBoxFont, FontSettingsReachTheText) {
  // Size 0 changes only the face and keeps the current 8 points. yHeight is in twips, so the
  // expected value is 8 * 20 = 160.
  SetMsgBoxFont("Arial", 0, DEFAULT_CHARSET);  // size 0 keeps the size
  CHARFORMATA format = {};
  const Shown shown = ShowAndAnswer("Font", MB_OK, [&](HWND box) {
    const BoxView view = ReadBox(box);
    format.cbSize = sizeof format;
    // Selects the first character so that EM_GETCHARFORMAT reports the format of the text itself.
    SendMessageA(view.edit, EM_SETSEL, 0, 1);
    SendMessageA(view.edit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    PressReturn(box);
  });
  // Tahoma at 8 points is restored before the checks, so a failed expectation does not leave Arial
  // for later boxes.
  SetMsgBoxFont("Tahoma", 8, DEFAULT_CHARSET);
  EXPECT_STREQ(format.szFaceName, "Arial");
  EXPECT_EQ(format.yHeight, 8 * 20);
  EXPECT_FALSE(format.dwEffects & CFE_BOLD);
}

}  // namespace
}  // namespace kv
