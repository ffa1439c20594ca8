/*
 * Runs the program's WinMain on the test thread while a second thread acts as a separate
 * controlling program or closes the window. The controller thread creates a message-only window
 * and waits for the main window to appear. It then posts wm_LocalMsg carrying its own handle and a
 * reply message number, and pumps its queue into the shared events vector until three replies
 * arrive or 30 seconds pass. Both helper threads press Return on any KMsgBox box, because the
 * setup job of the first tick reports a damaged setup and so ends the run. A last test checks the
 * layout rectangles for left-to-right and right-to-left charsets without any window.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "agent/agent_messages.h"
#include "package/own_package_win.h"
#include "startup/stub_win.h"
#include "startup/window_dispatch_win.h"
#include "support/msgbox_driver.h"
#include "transfer/transfer_state.h"
#include "ui/main_window_win.h"

namespace {

// Message number in the application range that the main window is asked to reply with;
// ControllerProc reacts to this one only.
constexpr UINT ControllerMessage = 32768 + 5;

struct Event {
  WPARAM event;
  LPARAM value;
};

// ControllerProc appends to this on the controller thread, and the test thread reads it only after
// join.
std::vector<Event> events;

// Each reply is stored as wParam (the event number) and lParam (its value); all other messages get
// default handling.
LRESULT CALLBACK ControllerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == ControllerMessage) {
    events.push_back({wParam, lParam});
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// The test executable carries no package, so the setup job that the first tick
// starts reports a damaged setup in a box: answer it so the run can end.
void AnswerAnyBox() {
  if (HWND box = FindWindowA("KMsgBox", nullptr)) kvtest::PressKey(box, VK_RETURN);
}

// Polls 200 times at 10 ms, about two seconds, and returns null if no window of the main class
// appears.
HWND WaitForMainWindow() {
  for (int i = 0; i < 200; ++i) {
    if (HWND window = FindWindowA(kv::MainClassName().c_str(), nullptr)) return window;
    Sleep(10);
  }
  return nullptr;
}

// The controller lives in a thread of its own with its own window and loop,
// as a separate program would.
void RunController(HWND* mainWindow) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = ControllerProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "KvTestController";
  RegisterClassA(&windowClass);
  // A message-only window (HWND_MESSAGE parent) is invisible but can still receive PostMessageA
  // from the main window's thread.
  HWND controller = CreateWindowExA(0, "KvTestController", "", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, windowClass.hInstance, nullptr);
  *mainWindow = WaitForMainWindow();
  // If there is no main window nothing is posted, the loop below runs its full 30 s, and events
  // stays empty, so the test fails its assertions.
  if (*mainWindow)
    PostMessageA(*mainWindow, kv::wm_LocalMsg, reinterpret_cast<WPARAM>(controller), ControllerMessage);
  DWORD start = GetTickCount();
  // DWORD subtraction of GetTickCount values stays correct across wraparound.
  while (GetTickCount() - start < 30000 && events.size() < 3) {
    AnswerAnyBox();
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(10);
  }
  DestroyWindow(controller);
  UnregisterClassA("KvTestController", windowClass.hInstance);
}

TEST(MainWindow, ControllerGetsWindowHandleAgentMessageAndLoopEnd) {
  events.clear();
  HWND mainWindow = nullptr;
  // The controller writes mainWindow through this pointer; the test reads it only after join.
  std::thread controller(RunController, &mainWindow);
  kv::WinMain();  // the setup job of the first tick ends the run
  controller.join();

  ASSERT_NE(mainWindow, nullptr);
  ASSERT_EQ(events.size(), 3u);
  // Replies are expected in order: event 50 with the main window's handle, then 51 with 1125, then
  // 43 with 0. Afterwards no window of the main class is left.
  EXPECT_EQ(events[0].event, 50u);
  EXPECT_EQ(events[0].value, reinterpret_cast<LPARAM>(mainWindow));
  EXPECT_EQ(events[1].event, 51u);
  EXPECT_EQ(events[1].value, 1125);
  EXPECT_EQ(events[2].event, 43u);
  EXPECT_EQ(events[2].value, 0);
  EXPECT_EQ(FindWindowA(kv::MainClassName().c_str(), nullptr), nullptr);
}

// The first WM_CLOSE only sets the download abort flag and leaves the window alive; the second
// destroys it. SendMessageA across threads waits until the main thread has handled the message, so
// the checks right after each send see its effect.
TEST(MainWindow, FirstCloseAbortsSecondCloses) {
  // Clears the flag first so abortAfterFirst reflects the first close alone.
  kv::SetDownloadAbort(false);
  bool abortAfterFirst = false, aliveAfterFirst = false, goneAfterSecond = false;
  std::atomic<bool> done{false};
  std::thread closer([&] {
    HWND window = WaitForMainWindow();
    if (window) {
      SendMessageA(window, WM_CLOSE, 0, 0);
      abortAfterFirst = kv::DownloadAbort();
      aliveAfterFirst = IsWindow(window);
      SendMessageA(window, WM_CLOSE, 0, 0);
      goneAfterSecond = !IsWindow(window);
    }
    DWORD start = GetTickCount();
    // After the closes, the thread keeps answering boxes until WinMain returns and done is set,
    // for at most 30 s.
    while (!done && GetTickCount() - start < 30000) {
      AnswerAnyBox();  // should the first tick have come before the closes
      Sleep(50);
    }
  });
  kv::WinMain();
  done = true;
  closer.join();
  EXPECT_TRUE(abortAfterFirst);
  EXPECT_TRUE(aliveAfterFirst);
  EXPECT_TRUE(goneAfterSecond);
}

TEST(MainWindow, GeometryRightToLeftForHebrewAndArabic) {
  // Charsets 177 and 178 swap the two controls: the status label moves from 70 to 122 and the
  // activity bar from 416 to 70. The main bar is 392 by 13 whatever the charset.
  EXPECT_EQ(kv::StatusLabelRect(0).left, 70);
  EXPECT_EQ(kv::ActivityBarRect(0).left, 416);
  for (int charset : {177, 178}) {
    EXPECT_EQ(kv::StatusLabelRect(charset).left, 122);
    EXPECT_EQ(kv::ActivityBarRect(charset).left, 70);
  }
  RECT bar = kv::MainBarRect();
  EXPECT_EQ(bar.right - bar.left, 392);
  EXPECT_EQ(bar.bottom - bar.top, 13);
}

}  // namespace
