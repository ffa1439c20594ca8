// The notice window (class "KRichEditBox") under Wine: what it shows, its layout before
// and after a resize, its fonts, what its button and its close request do, and the
// cases that show no window at all. Each notice runs on the test's thread and is
// driven from a second thread.
#include "ui/inform_dlg_win.h"

#include <gtest/gtest.h>
#include <richedit.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/msgbox_driver.h"
#include "support/test_programs.h"
#include "system/utils_win.h"

namespace kv {
namespace {

using kvtest::BoxView;
using kvtest::ReadBox;
using Ranges = std::vector<std::pair<int, int>>;

constexpr char kNoticeClass[] = "KRichEditBox";
constexpr char kRtfNotice[] =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 Hello \\b World\\b0\\par}";

int Width(const RECT& rect) { return rect.right - rect.left; }
int Height(const RECT& rect) { return rect.bottom - rect.top; }

// The notice's arguments, with the agent's defaults.
struct Notice {
  std::string caption = "New Version";
  std::string button = "Download";
  std::string content = "News";
  std::string address;
  int width = 360;
  int height = 360;
  bool rightToLeft = false;
  std::string fontName = "Tahoma";
  int fontSize = 8;
  int charset = 0;
};

bool Show(const Notice& n) {
  return ShowInformNotice(nullptr, n.caption, n.button, n.content, n.address, n.width, n.height,
                          n.rightToLeft, n.fontName, n.fontSize, n.charset);
}

// The notice once it is shown and laid out; nullptr once returned is set or after 10 s.
HWND WaitForNotice(const std::atomic<bool>& returned) {
  const DWORD start = GetTickCount();
  while (!returned && GetTickCount() - start < 10000) {
    HWND window = FindWindowA(kNoticeClass, nullptr);
    if (window && IsWindowVisible(window)) {
      kvtest::WaitForFocusWithin(window);
      Sleep(100);  // let it finish its controls
      return window;
    }
    Sleep(20);
  }
  return nullptr;
}

struct NoticeRun {
  bool result = false;
  bool found = false;  // a notice window appeared
};

// Shows the notice on this thread while driver works on it from a second one. Whatever
// the driver leaves open is closed, so that a failing check never hangs the test.
NoticeRun DriveNotice(const Notice& notice, const std::function<void(HWND)>& driver) {
  NoticeRun run;
  std::atomic<bool> returned{false};
  std::thread helper([&] {
    HWND window = WaitForNotice(returned);
    run.found = window != nullptr;
    if (window) driver(window);
    while (!returned) {
      if (HWND left = FindWindowA(kNoticeClass, nullptr)) PostMessageA(left, WM_CLOSE, 0, 0);
      Sleep(100);
    }
  });
  run.result = Show(notice);
  returned = true;
  helper.join();
  return run;
}

void CloseByCaption(HWND window) { kvtest::RequestClose(window); }

// A copy of page_opened.exe under a fresh folder: an address that records when the
// shell opens it, in path + ".log".
std::string PageAddress(const std::string& tag) {
  const std::string path = kvtest::FreshTempDir(tag) + "news page.exe";
  CopyFileA(kvtest::TestProgram("page_opened").c_str(), path.c_str(), FALSE);
  return path;
}

bool PageOpened(const std::string& page) { return kvtest::WaitForFile(page + ".log", 10000); }

// Opening is asynchronous: give a wrongly started page the time to write its log.
bool PageStaysClosed(const std::string& page) { return !kvtest::WaitForFile(page + ".log", 1500); }

// ---- What it shows ---------------------------------------------------------

TEST(InformNotice, ShowsCaptionAndContent) {
  struct Case {
    std::string content, text;
    Ranges bold;
    bool scrolls;  // more lines than the window holds
  };
  std::string longText;
  for (int line = 1; line <= 60; ++line) longText += "Line " + std::to_string(line) + "\r\n";
  longText += "End";
  const Case cases[] = {
      // A document is shown formatted: its text without the codes, its bold run bold.
      {kRtfNotice, "Hello World", {{6, 11}}, false},
      // Plain text as it is, in the plain text font (not the control's bold default).
      {"Plain {text} \\b here\r\nline two", "Plain {text} \\b here\r\nline two", {}, false},
      {longText, longText, {}, true},
  };
  for (const Case& c : cases) {
    Notice notice;
    notice.caption = "What is new";
    notice.content = c.content;
    BoxView view;
    const NoticeRun run = DriveNotice(notice, [&](HWND window) {
      view = ReadBox(window);
      CloseByCaption(window);
    });
    EXPECT_TRUE(run.found) << c.content;
    EXPECT_TRUE(run.result) << c.content;
    EXPECT_EQ(view.caption, "What is new");
    // The control may end the document with its own paragraph mark.
    std::string text = view.text;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(view.boldRanges, c.bold) << c.content;
    EXPECT_NE(view.editStyle & ES_READONLY, 0u);
    // The control shows its vertical scroll bar only when the text needs it.
    EXPECT_EQ((view.editStyle & WS_VSCROLL) != 0, c.scrolls) << c.content;
  }
}

// ---- Layout ----------------------------------------------------------------

void ExpectLayout(const BoxView& view, bool withButton, const std::string& label) {
  const int cw = view.clientRect.right, ch = view.clientRect.bottom;
  const RECT text = {3, 0, cw, withButton ? ch - 43 : ch};
  EXPECT_TRUE(EqualRect(&view.editRect, &text))
      << label << ": text at " << view.editRect.left << "," << view.editRect.top << " "
      << Width(view.editRect) << "x" << Height(view.editRect) << " in " << cw << "x" << ch;
  ASSERT_EQ(view.buttons.size(), withButton ? 1u : 0u) << label;
  if (!withButton) return;
  const RECT& button = view.buttonRects[0];
  EXPECT_EQ(button.left, (cw - 160) / 2) << label;
  EXPECT_EQ(button.top, ch - 33) << label;
  EXPECT_EQ(Width(button), 160) << label;
  EXPECT_EQ(Height(button), 25) << label;
}

TEST(InformNotice, LayoutOnCreateAndAfterResize) {
  struct Case {
    std::string address;
    bool rightToLeft;
    int width, height;
  };
  const Case cases[] = {
      {"", false, 360, 360},
      {"https://www.example.com/news", false, 420, 300},
      {"https://www.example.com/news", true, 361, 333},
  };
  for (const Case& c : cases) {
    Notice notice;
    notice.address = c.address;
    notice.rightToLeft = c.rightToLeft;
    notice.width = c.width;
    notice.height = c.height;
    const bool withButton = !c.address.empty();
    BoxView created, resized;
    const NoticeRun run = DriveNotice(notice, [&](HWND window) {
      created = ReadBox(window);
      SetWindowPos(window, nullptr, 0, 0, 517, 281, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      Sleep(200);
      resized = ReadBox(window);
      CloseByCaption(window);
    });
    ASSERT_TRUE(run.found);
    const std::string label = c.address + (c.rightToLeft ? " rtl" : "");

    EXPECT_EQ(Width(created.boxRect), c.width) << label;
    EXPECT_EQ(Height(created.boxRect), c.height) << label;
    EXPECT_EQ(created.boxRect.left, (GetSystemMetrics(SM_CXSCREEN) - c.width) / 2) << label;
    EXPECT_EQ(created.boxRect.top, (GetSystemMetrics(SM_CYSCREEN) - c.height) / 2) << label;
    ExpectLayout(created, withButton, label + " created");
    EXPECT_EQ(Width(resized.boxRect), 517) << label;
    ExpectLayout(resized, withButton, label + " resized");

    EXPECT_EQ((created.editStyle & ES_RIGHT) != 0, c.rightToLeft) << label;
    EXPECT_EQ((created.editExStyle & WS_EX_RTLREADING) != 0, c.rightToLeft) << label;
    if (withButton) {
      EXPECT_EQ(created.buttonCaptions[0], "Download");
      EXPECT_EQ(created.focusedButton, 0) << label;
      EXPECT_EQ(created.defaultButton, 0) << label;
    }
  }
}

TEST(InformNotice, WindowStylesAndOwner) {
  HWND owner = CreateWindowExA(0, "STATIC", "owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(owner, nullptr);
  LONG style = 0, exStyle = 0;
  HWND ownerSeen = nullptr;
  std::atomic<bool> returned{false};
  std::thread helper([&] {
    HWND window = WaitForNotice(returned);
    if (!window) return;
    style = GetWindowLongA(window, GWL_STYLE);
    exStyle = GetWindowLongA(window, GWL_EXSTYLE);
    ownerSeen = GetWindow(window, GW_OWNER);
    while (!returned) {
      CloseByCaption(window);
      Sleep(100);
    }
  });
  EXPECT_TRUE(ShowInformNotice(owner, "News", "Download", "News", "", 360, 360, false, "Tahoma", 8, 0));
  returned = true;
  helper.join();
  DestroyWindow(owner);
  for (LONG bit : {WS_VISIBLE, WS_CAPTION, WS_SYSMENU, WS_THICKFRAME}) EXPECT_EQ(style & bit, bit);
  EXPECT_EQ(style & WS_CHILD, 0);
  EXPECT_NE(exStyle & WS_EX_DLGMODALFRAME, 0);
  EXPECT_EQ(ownerSeen, owner);
}

// ---- Fonts -----------------------------------------------------------------

LOGFONTA FontOf(HWND control) {
  LOGFONTA logical = {};
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
  if (font) GetObjectA(font, sizeof logical, &logical);
  return logical;
}

// The rich-edit control answers WM_GETFONT with nothing under Wine: its default
// character format tells the face that plain text gets.
CHARFORMATA DefaultFormatOf(HWND edit) {
  CHARFORMATA format = {};
  format.cbSize = sizeof format;
  SendMessageA(edit, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  return format;
}

TEST(InformNotice, TextAndButtonFonts) {
  struct Case {
    std::string fontName, textFace, buttonFace;
    int size, charset;
  };
  const Case cases[] = {
      {"", "Verdana", "", 8, 0},
      {"Tahoma", "Verdana", "Tahoma", 8, 0},
      {"Arial", "Arial", "Arial", 12, 0},
      {"tahoma", "tahoma", "tahoma", 9, 177},  // only the exact "Tahoma" is replaced
  };
  for (const Case& c : cases) {
    Notice notice;
    notice.address = "https://www.example.com/news";
    notice.fontName = c.fontName;
    notice.fontSize = c.size;
    notice.charset = c.charset;
    CHARFORMATA text = {};
    LOGFONTA button = {};
    const NoticeRun run = DriveNotice(notice, [&](HWND window) {
      const BoxView view = ReadBox(window);
      text = DefaultFormatOf(view.edit);
      if (!view.buttons.empty()) button = FontOf(view.buttons[0]);
      CloseByCaption(window);
    });
    ASSERT_TRUE(run.found) << c.fontName;
    EXPECT_STREQ(text.szFaceName, c.textFace.c_str()) << c.fontName;
    EXPECT_EQ(text.dwEffects & CFE_BOLD, 0u) << c.fontName;
    EXPECT_EQ(text.bCharSet, c.charset) << c.fontName;
    EXPECT_STREQ(button.lfFaceName, c.buttonFace.c_str()) << c.fontName;
    EXPECT_EQ(button.lfHeight, -PointsToPixels(c.size)) << c.fontName;
    EXPECT_EQ(button.lfWeight, FW_NORMAL) << c.fontName;
    EXPECT_EQ(button.lfCharSet, c.charset) << c.fontName;
  }
}

// ---- Button and closing ----------------------------------------------------

TEST(InformNotice, ButtonOpensTheAddressAndCloses) {
  const std::string page = PageAddress("notice_click");
  Notice notice;
  notice.address = "  " + page + " \t";  // spaces around are dropped
  HWND shown = nullptr;
  const NoticeRun run = DriveNotice(notice, [&](HWND window) {
    shown = window;
    const BoxView view = ReadBox(window);
    if (!view.buttons.empty()) kvtest::ClickButton(view.buttons[0]);
    kvtest::WaitForBoxGone(window, 5000);
  });
  ASSERT_TRUE(run.found);
  EXPECT_TRUE(run.result);
  EXPECT_FALSE(IsWindow(shown));
  ASSERT_TRUE(PageOpened(page));
  EXPECT_EQ(kvtest::ReadWholeFile(page + ".log"), "OPENED \r\n");
}

TEST(InformNotice, ClosingOpensNothing) {
  const std::string page = PageAddress("notice_close");
  const std::function<void(HWND)> closers[] = {
      CloseByCaption,
      [](HWND window) { PostMessageA(window, WM_CLOSE, 0, 0); },
  };
  for (const auto& close : closers) {
    Notice notice;
    notice.address = page;
    const NoticeRun run = DriveNotice(notice, [&](HWND window) {
      close(window);
      kvtest::WaitForBoxGone(window, 5000);
    });
    EXPECT_TRUE(run.found);
    EXPECT_TRUE(run.result);
  }
  EXPECT_TRUE(PageStaysClosed(page));
}

// A quit message would otherwise leave the notice's loop waiting for a window that no
// one closes: it ends the notice and stays for the loop that owns it.
TEST(InformNotice, QuitMessageEndsTheNoticeAndIsPostedAgain) {
  const DWORD thread = GetCurrentThreadId();
  HWND shown = nullptr;
  const NoticeRun run = DriveNotice(Notice(), [&](HWND window) {
    shown = window;
    PostThreadMessageA(thread, WM_QUIT, 7, 0);
    kvtest::WaitForBoxGone(window, 5000);
  });
  MSG quit = {};
  const bool quitLeft = PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
  EXPECT_TRUE(run.found);
  EXPECT_TRUE(run.result);
  EXPECT_FALSE(IsWindow(shown));
  ASSERT_TRUE(quitLeft);
  EXPECT_EQ(quit.wParam, 7u);
}

// Records the class of every window this thread creates.
std::vector<std::string> g_createdClasses;

LRESULT CALLBACK RecordCreatedWindow(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    char name[64] = {};
    GetClassNameA(reinterpret_cast<HWND>(wParam), name, sizeof name);
    g_createdClasses.push_back(name);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(InformNotice, EmptyContentOpensTheAddressWithoutAWindow) {
  const std::string page = PageAddress("notice_direct");
  struct Case {
    std::string address;
    bool result;
  };
  const Case cases[] = {{" " + page + " ", true}, {"", false}, {" \t ", false}};
  HHOOK hook = SetWindowsHookExA(WH_CBT, RecordCreatedWindow, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  for (const Case& c : cases) {
    g_createdClasses.clear();
    Notice notice;
    notice.content = "";
    notice.address = c.address;
    EXPECT_EQ(Show(notice), c.result) << "[" << c.address << "]";
    EXPECT_TRUE(g_createdClasses.empty()) << "[" << c.address << "] created " << g_createdClasses.size();
  }
  // The hook does see a notice that has content.
  g_createdClasses.clear();
  Notice withContent;
  const NoticeRun run = DriveNotice(withContent, CloseByCaption);
  UnhookWindowsHookEx(hook);
  EXPECT_TRUE(run.found);
  ASSERT_FALSE(g_createdClasses.empty());
  EXPECT_EQ(g_createdClasses[0], kNoticeClass);

  ASSERT_TRUE(PageOpened(page));
  EXPECT_EQ(kvtest::ReadWholeFile(page + ".log"), "OPENED \r\n");  // once, with no parameters
}

TEST(InformNotice, EachNoticeRunsUntilItsOwnWindowCloses) {
  std::vector<HWND> windows;
  for (int i = 0; i < 2; ++i) {
    Notice notice;
    notice.content = "Notice " + std::to_string(i + 1);
    std::atomic<bool> returned{false};
    bool openWhileShown = false, stillRunning = false;
    std::thread helper([&] {
      HWND window = WaitForNotice(returned);
      if (!window) return;
      windows.push_back(window);
      Sleep(700);
      openWhileShown = IsWindow(window) != FALSE;
      stillRunning = !returned;
      while (!returned) {
        CloseByCaption(window);
        Sleep(100);
      }
    });
    EXPECT_TRUE(Show(notice));
    returned = true;
    helper.join();
    EXPECT_TRUE(openWhileShown) << "notice " << i + 1;
    EXPECT_TRUE(stillRunning) << "notice " << i + 1;
  }
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_FALSE(IsWindow(windows[0]));
  EXPECT_FALSE(IsWindow(windows[1]));
  WNDCLASSA unused;
  EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), kNoticeClass, &unused));  // unregistered
}

}  // namespace
}  // namespace kv
