// Win32 side of the text toolkit: message pumping, waits, the real command line,
// late-bound functions, clock and the message-box shortcuts.
#include "system/utils_win.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/msgbox_driver.h"
#include "ui/message_boxes_win.h"

namespace kv {
namespace {

// Counts the WM_APP messages that reach CountingProc; each test resets it before posting.
int g_dispatched = 0;

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) ++g_dispatched;
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateCountingWindow() {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = CountingProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "KvUtilsTestWindow";
  // On every call after the first, RegisterClassA fails because the class already exists, but
  // CreateWindowA still finds the class that is registered.
  RegisterClassA(&windowClass);
  return CreateWindowA("KvUtilsTestWindow", "", 0, 0, 0, 10, 10, nullptr, nullptr,
                       GetModuleHandleA(nullptr), nullptr);
}

// Takes the quit message out of the queue; false when none is waiting.
bool TakeQuit(WPARAM& exitCode) {
  MSG msg;
  // The filter range WM_QUIT..WM_QUIT removes only a quit message and leaves all other messages
  // queued.
  if (!PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return false;
  exitCode = msg.wParam;
  return true;
}

TEST(PumpMessages, DispatchesWaitingMessages) {
  HWND window = CreateCountingWindow();
  ASSERT_NE(window, nullptr);
  g_dispatched = 0;
  PostMessageA(window, WM_APP, 0, 0);
  PostMessageA(window, WM_APP, 0, 0);
  // false means no quit was seen; both posted WM_APP messages have been dispatched by the time it
  // returns.
  EXPECT_FALSE(PumpMessages(0));
  EXPECT_EQ(g_dispatched, 2);
  DestroyWindow(window);
}

TEST(PumpMessages, QuitSurvivesForTheOuterLoop) {
  PostQuitMessage(7);
  // PumpMessages reports the quit but leaves it pending, so every nested pump and the outer
  // GetMessageA loop still see it.
  EXPECT_TRUE(PumpMessages(0));
  EXPECT_TRUE(PumpMessages(0));  // a second nested pump sees it again
  MSG msg;
  // GetMessageA returns 0 for WM_QUIT and puts the exit code, 7, in wParam.
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.wParam, 7u);
  WPARAM code = 0;
  EXPECT_FALSE(TakeQuit(code));  // GetMessage consumed it
}

TEST(WaitPumping, LastsAboutTheTimeAndPumps) {
  HWND window = CreateCountingWindow();
  g_dispatched = 0;
  PostMessageA(window, WM_APP, 0, 0);
  const DWORD start = GetTickCount();
  WaitPumping(100, 0);
  const DWORD elapsed = GetTickCount() - start;
  // The range from 90 to 1000 ms allows for GetTickCount's coarse resolution and a busy machine.
  EXPECT_GE(elapsed, 90u);
  EXPECT_LT(elapsed, 1000u);
  EXPECT_EQ(g_dispatched, 1);
  DestroyWindow(window);
}

TEST(WaitPumping, KeepsItsTimeAndTheQuit) {
  PostQuitMessage(3);
  const DWORD start = GetTickCount();
  // A pending quit neither ends the wait early nor gets lost; TakeQuit finds it with code 3
  // afterwards.
  WaitPumping(100, 0);
  const DWORD elapsed = GetTickCount() - start;
  EXPECT_GE(elapsed, 90u);
  EXPECT_LT(elapsed, 1000u);
  WPARAM code = 0;
  ASSERT_TRUE(TakeQuit(code));
  EXPECT_EQ(code, 3u);
}

TEST(WaitPumping, ZeroWaitStillPumpsOnce) {
  HWND window = CreateCountingWindow();
  g_dispatched = 0;
  PostMessageA(window, WM_APP, 0, 0);
  // Even a wait of 0 dispatches the message that is already queued.
  WaitPumping(0, 0);
  EXPECT_EQ(g_dispatched, 1);
  DestroyWindow(window);
}

TEST(ExePath, IsThisTestProgram) {
  const std::string path = ExePath();
  // The suffix is passed first and the string to test second.
  EXPECT_TRUE(EndsWith("\\win_utils_test.exe", path, true)) << path;
  EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Screen, PointsFollowTheDpi) {
  ASSERT_GT(ScreenDpi(), 0);
  // 72 points are one inch, so they must come out as exactly one inch of pixels at the screen's
  // DPI.
  EXPECT_EQ(PointsToPixels(72), ScreenDpi());
  EXPECT_EQ(PointsToPixels(0), 0);
}

TEST(Clock, NowSecondsMatchesLocalNow) {
  const std::int64_t before = DateTimeToSeconds(LocalNow());
  const std::int64_t now = NowSeconds();
  EXPECT_GE(now, before - 1);
  EXPECT_LE(now, before + 2);
  EXPECT_GT(now, DateTimeToSeconds(DateTime{2020, 1, 1}));
  EXPECT_FALSE(LocaleDateSeparator().empty());
  EXPECT_FALSE(LocaleTimeSeparator().empty());
  EXPECT_FALSE(LocaleMonthName(3).empty());
  // Month numbers run from 1 to 12; 13 gives "".
  EXPECT_EQ(LocaleMonthName(13), "");
}

// The real command line, read in a child copy of this program started with switches.
TEST(CommandLine, RealSwitchesInAChildCopy) {
  // Runs in the child copy only. The parent starts this same program filtered to CommandLine tests
  // with /KvChild, so the child checks the switches and returns, and any failure shows as a
  // nonzero exit code.
  if (ParamPresent("/KvChild")) {
    EXPECT_EQ(ParamValue("/X="), "a b/c");
    // "$1F" is read as hexadecimal, giving 31; the absent /WAIT= gives its default of -1.
    EXPECT_EQ(ParamInt("/N=", -1), 31);
    EXPECT_EQ(ParamInt("/WAIT=", -1), -1);
    // Switch names match without case, and a switch with no value reads as "TRUE".
    EXPECT_EQ(ParamValue("/kvchild"), "TRUE");
    EXPECT_FALSE(ParamPresent("win_utils_test"));  // the own path is not in the tail
    EXPECT_TRUE(DeveloperMode());
    return;
  }
  const std::string commandLine = "\"" + ExePath() +
      "\" --gtest_filter=CommandLine.* /X=\"a b/c\" /N=$1F /KvChild";
  // The child inherits this environment because CreateProcessA gets nullptr for it. DVX is set
  // only around the start, and the child's DeveloperMode check depends on it.
  SetEnvironmentVariableA("DVX", "731");
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::string writable = commandLine;
  ASSERT_TRUE(CreateProcessA(nullptr, &writable[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process));
  SetEnvironmentVariableA("DVX", nullptr);
  // Waits up to 60 s for the child; a failed expectation in the child makes its exit code nonzero.
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  DWORD exitCode = 1;
  GetExitCodeProcess(process.hProcess, &exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(exitCode, 0u);
}

// Presses the button with the given caption in the message box with the given
// caption once it appears and keeps the text it showed.
struct BoxAnswer {
  std::string caption;
  std::string button;
  // The rich-edit text the matching box showed, with its line breaks as \r\n.
  std::string shownText;
};

// Runs on a second thread while the test's thread holds the modal box. A missing box or a
// different caption leaves shownText empty. Every button whose caption matches is clicked.
void AnswerBox(BoxAnswer* answer) {
  HWND box = kvtest::WaitForBox();
  if (!box) return;
  const kvtest::BoxView view = kvtest::ReadBox(box);
  if (view.caption != answer->caption) return;
  answer->shownText = view.text;
  for (std::size_t i = 0; i < view.buttons.size(); ++i) {
    if (view.buttonCaptions[i] == answer->button) kvtest::ClickButton(view.buttons[i]);
  }
}

TEST(MessageBoxes, OwnerCodeZeroPutsTheHeadingIntoTheText) {
  BoxAnswer answer{"Confirm", "&Yes", ""};
  std::thread presser(AnswerBox, &answer);
  const bool yes = AskYesNo(OwnerCode(0), "Go on?", "", "", 0, 0);
  presser.join();
  EXPECT_TRUE(yes);
  // Owner code 0 puts the caption, in upper case, and a blank line before the text.
  EXPECT_EQ(answer.shownText, "CONFIRM\r\n\r\nGo on?\r\n");
}

TEST(MessageBoxes, OwnerCodeOneKeepsTheTextAndAnswersNo) {
  BoxAnswer answer{"Notice", "&Cancel", ""};
  std::thread presser(AnswerBox, &answer);
  const bool ok = AskOkCancel(OwnerCode(1), "Line<P>two", "Notice", "", 0);
  presser.join();
  EXPECT_FALSE(ok);
  // "<P>" becomes a line break, and pressing Cancel makes AskOkCancel return false.
  EXPECT_EQ(answer.shownText, "Line\r\ntwo");
}

}  // namespace
}  // namespace kv
