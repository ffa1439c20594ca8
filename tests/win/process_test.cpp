// Processes and windows against real copies of the product test program: lookup by
// full path, bare name and short name, main-window ranking, close, quit, terminate,
// the waits and the controller notification.
#include "system/process_end_win.h"
#include "system/process_win.h"

#include <gtest/gtest.h>
#include <psapi.h>

#include <vector>

#include "product_runner.h"
#include "system/sysinfo_win.h"
#include "system/utils_win.h"

namespace kv {
namespace {

using kvtest::RunningProduct;

// The zeroed buffer makes this return "" when the window is null or GetClassNameA fails; longer
// class names are cut to 255 characters.
std::string ClassOf(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

// Position of pid in the system's process list; -1 when absent.
int ListPosition(DWORD pid) {
  // Room for 4096 ids. bytes / sizeof(DWORD) is the number actually filled, so processes beyond
  // that many read as absent (-1).
  std::vector<DWORD> ids(4096);
  DWORD bytes = 0;
  if (!EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes)) return -1;
  for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i)
    if (ids[i] == pid) return static_cast<int>(i);
  return -1;
}

// Each test gets a fresh folder with a copy of the product named kvprod.exe. TearDown ends every
// copy that Start launched, also after a failed ASSERT.
class Processes : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = kvtest::FreshTempDir("process");
    // With more than 8 starts the vector would reallocate and leave the earlier returned
    // references dangling.
    started.reserve(8);  // tests hold references to the entries
    exe = kvtest::CopyProduct(folder, "kvprod.exe");
    ASSERT_FALSE(exe.empty());
  }
  void TearDown() override {
    for (RunningProduct& p : started) kvtest::EndProduct(p);
  }
  RunningProduct& Start(const std::string& switches, const std::string& path = "") {
    // An empty path means the fixture's own copy, exe.
    started.push_back(kvtest::StartProduct(path.empty() ? exe : path, switches));
    EXPECT_NE(started.back().process, nullptr);
    return started.back();
  }
  std::string folder, exe;
  std::vector<RunningProduct> started;
};

TEST_F(Processes, TwoCopiesGiveTheLaterInTheSystemList) {
  RunningProduct& a = Start("");
  RunningProduct& b = Start("");
  const DWORD pa = a.pid, pb = b.pid;
  const int posA = ListPosition(pa), posB = ListPosition(pb);
  ASSERT_GE(posA, 0);
  ASSERT_GE(posB, 0);
  // The expected pid comes from the positions in the EnumProcesses list, not from pid order. Both
  // the full-path and the bare-name lookup must pick the copy listed later.
  EXPECT_EQ(FindProcessId(exe, true), posA > posB ? pa : pb);
  EXPECT_EQ(FindProcessId("kvprod.exe", false), posA > posB ? pa : pb);
}

TEST_F(Processes, FullPathBareNameAndShortName) {
  const std::string longFolder = folder + "A Rather Long Folder Name\\";
  ASSERT_TRUE(CreateDirectoryA(longFolder.c_str(), nullptr));
  const std::string longExe = kvtest::CopyProduct(longFolder, "kvlongname.exe");
  const RunningProduct& p = Start("", longExe);

  EXPECT_EQ(FindProcessId(longExe, true), p.pid);
  // Surrounding spaces and a different case must still match.
  EXPECT_EQ(FindProcessId("  " + kv::UpperCase(longExe) + " ", true), p.pid);
  // A bare name matched as a full path (true) finds nothing; with false it matches by file name
  // alone.
  EXPECT_EQ(FindProcessId("kvlongname.exe", true), 0u);
  EXPECT_EQ(FindProcessId("kvlongname.exe", false), p.pid);
  EXPECT_TRUE(IsProcessRunning("kvlongname.exe"));
  EXPECT_TRUE(IsProcessRunning("  \"kvlongname.exe\" "));
  EXPECT_TRUE(IsProcessRunning("\"" + longExe + "\""));
  // Fails for the same reason as the bare-name lookup with true: no process has that full path.
  EXPECT_FALSE(PostProcessMessage("kvlongname.exe", true, WM_USER + 5, 1, 2));
  EXPECT_FALSE(IsProcessRunning("kvnothing.exe"));
  EXPECT_FALSE(IsProcessRunning(""));

  // The same name in another folder is another program.
  EXPECT_EQ(FindProcessId("C:\\nowhere\\kvlongname.exe", false), 0u);

  char shortPath[MAX_PATH] = {};
  ASSERT_NE(GetShortPathNameA(longExe.c_str(), shortPath, sizeof shortPath), 0u);
  // Volumes without 8.3 names stop here instead of passing a test that checked nothing.
  ASSERT_NE(std::string(shortPath), longExe) << "no short names on this volume";
  EXPECT_EQ(FindProcessId(shortPath, true), p.pid);
}

// The system's hidden "Default IME" window of the program's thread is never taken for
// its main window (with /NOIME the thread has none).
TEST_F(Processes, InvisibleUntitledWindowIsNoMainWindow) {
  // Each copy is ended and removed before the next one starts, so FindProcessId and FindMainWindow
  // only ever see one copy.
  for (const char* switches : {"/HIDDEN /NOTITLE /NOIME", "/HIDDEN /NOTITLE"}) {
    Start(switches);
    EXPECT_NE(FindProcessId(exe, true), 0u);
    HWND w = FindMainWindow(exe, true);
    EXPECT_EQ(w, nullptr) << switches << ": " << ClassOf(w) << " / " << WindowTextOf(w) << " / "
                          << IsWindowVisible(w);
    EXPECT_FALSE(CloseProcessWindow(exe, true)) << switches;
    kvtest::EndProduct(started.back());
    started.pop_back();
  }
}

TEST_F(Processes, HiddenTitledMainWindowBeatsTheImeWindow) {
  RunningProduct& p = Start("/HIDDEN");
  // The hidden but titled product window must be chosen over the IME window, and closing it must
  // end the process within 10 s.
  ASSERT_EQ(ClassOf(FindMainWindow(exe, true)), "KavrinTestProduct");
  EXPECT_TRUE(CloseProcessWindow(exe, true));
  EXPECT_EQ(WaitForSingleObject(p.process, 10000), WAIT_OBJECT_0);
}

TEST_F(Processes, TitledInvisibleBeatsVisibleUntitled) {
  Start("/NOTITLE /EXTRA");
  HWND main = FindMainWindow(exe, true);
  ASSERT_NE(main, nullptr);
  // Per the test name, the titled window must be ranked above the visible untitled one, whose
  // class is expected to be KavrinTestExtra.
  EXPECT_EQ(ClassOf(main), "KavrinTestExtra");
}

TEST_F(Processes, TopOfTheOwnerChainWins) {
  Start("/HIDDEN /NOTITLE /OWNED=2");
  HWND main = FindMainWindow(exe, true);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(ClassOf(main), "KavrinTestProduct");
  HWND owned = FindWindowA("KavrinTestOwned", "Owned 2");
  ASSERT_NE(owned, nullptr);
  // TopOwner of the second owned window must lead back to the window FindMainWindow chose.
  EXPECT_EQ(TopOwner(owned), main);
}

TEST_F(Processes, CloseReachesTheMainWindow) {
  RunningProduct& p = Start("/OWNED=1");
  ASSERT_EQ(ClassOf(FindMainWindow(exe, true)), "KavrinTestProduct");
  EXPECT_TRUE(CloseProcessWindow(exe, true));
  EXPECT_TRUE(kvtest::HasEnded(p, 10000));
  EXPECT_NE(kvtest::ReadWholeFile(p.record).find("16 15 255"), std::string::npos);
  // After the process ends there is nothing left to find, so a second close returns false.
  EXPECT_EQ(FindProcessId(exe, true), 0u);
  EXPECT_FALSE(CloseProcessWindow(exe, true));
}

TEST_F(Processes, QuitReachesAProgramThatIgnoresClose) {
  RunningProduct& p = Start("/MODE=quit /EXIT=7");
  EXPECT_TRUE(CloseProcessWindow(exe, true));
  ASSERT_TRUE(kvtest::WaitForText(p.record, "16 15 255", 5000));
  // /MODE=quit records the message but keeps running. QuitProcessWindow then ends it, and the
  // /EXIT code 7 must come through unchanged.
  EXPECT_FALSE(kvtest::HasEnded(p, 500));
  EXPECT_TRUE(QuitProcessWindow(exe, true));
  ASSERT_TRUE(kvtest::HasEnded(p, 10000));
  EXPECT_NE(kvtest::ReadWholeFile(p.record).find("18 15 255"), std::string::npos);
  DWORD code = 0;
  GetExitCodeProcess(p.process, &code);
  EXPECT_EQ(code, 7u);
}

TEST_F(Processes, TerminateEndsAStubbornProgram) {
  RunningProduct& p = Start("/MODE=stubborn /EXIT=7");
  EXPECT_TRUE(CloseProcessWindow(exe, true));
  EXPECT_TRUE(QuitProcessWindow(exe, true));
  ASSERT_TRUE(kvtest::WaitForText(p.record, "18 15 255", 5000));
  EXPECT_FALSE(kvtest::HasEnded(p, 300));
  // A bare name looked up as a full path matches nothing, so nothing is terminated.
  EXPECT_FALSE(TerminateProcessByPath("kvprod.exe", true));
  EXPECT_TRUE(TerminateProcessByPath(exe, true));
  ASSERT_TRUE(kvtest::HasEnded(p, 10000));
  // Starting at 99 means a failing GetExitCodeProcess cannot produce the expected 0.
  DWORD code = 99;
  GetExitCodeProcess(p.process, &code);
  EXPECT_EQ(code, 0u);
  // The process is gone, so a second terminate finds nothing.
  EXPECT_FALSE(TerminateProcessByPath(exe, true));
}

TEST_F(Processes, WaitForProcessEndGivesUpAfterItsTimeout) {
  Start("/MODE=stubborn");
  const DWORD start = GetTickCount();
  // The quoted path must be accepted. The stubborn copy never ends, so the wait must stop between
  // 5000 and 6500 ms.
  WaitForProcessEnd("\"" + exe + "\"", 5000);
  const DWORD elapsed = GetTickCount() - start;
  EXPECT_GE(elapsed, 5000u);
  EXPECT_LE(elapsed, 6500u);
  EXPECT_TRUE(IsProcessRunning(exe));
}

// Global because a thread timer callback gets no user data.
std::string g_closeTarget;

void CALLBACK CloseTargetLater(HWND, UINT, UINT_PTR id, DWORD) {
  // Killed first so the close is sent only once.
  KillTimer(nullptr, id);
  CloseProcessWindow(g_closeTarget, true);
}

TEST_F(Processes, WaitForProcessEndWithoutLimitFollowsTheProcess) {
  RunningProduct& p = Start("");
  g_closeTarget = exe;
  // The timer fires only because the wait keeps dispatching this thread's messages.
  SetTimer(nullptr, 0, 1500, CloseTargetLater);
  const DWORD start = GetTickCount();
  // A timeout of 0 means no limit. The wait returns only after the process ends, and that happens
  // at about 1500 ms when the timer closes it.
  WaitForProcessEnd(exe, 0);
  const DWORD elapsed = GetTickCount() - start;
  EXPECT_TRUE(kvtest::HasEnded(p, 0));
  EXPECT_GE(elapsed, 1500u);
  EXPECT_LE(elapsed, 5000u);
}

TEST_F(Processes, WaitForProcessEndReturnsSoonWithoutProcess) {
  const DWORD start = GetTickCount();
  // With no such process, even an unlimited wait takes between 900 and 2000 ms.
  WaitForProcessEnd(folder + "kvnothing.exe", 0);
  const DWORD elapsed = GetTickCount() - start;
  EXPECT_GE(elapsed, 900u);
  EXPECT_LE(elapsed, 2000u);
}

// The bounded wait before an update: on the process itself, with a limit.
TEST_F(Processes, WaitForProgramEndStopsAtItsLimit) {
  Start("/MODE=stubborn");
  const DWORD start = GetTickCount();
  // Returns false when the limit passes while the program still runs.
  EXPECT_FALSE(WaitForProgramEnd("\"" + exe + "\"", 2000));
  const DWORD elapsed = GetTickCount() - start;
  EXPECT_GE(elapsed, 2000u);
  EXPECT_LE(elapsed, 3500u);
  EXPECT_TRUE(IsProcessRunning(exe));
}

TEST_F(Processes, WaitForProgramEndReturnsWhenTheProcessEnds) {
  RunningProduct& p = Start("");
  g_closeTarget = exe;
  // The timer fires only because the wait keeps dispatching this thread's messages.
  SetTimer(nullptr, 0, 1500, CloseTargetLater);
  const DWORD start = GetTickCount();
  EXPECT_TRUE(WaitForProgramEnd(exe, 60000));
  const DWORD elapsed = GetTickCount() - start;
  EXPECT_TRUE(kvtest::HasEnded(p, 0));
  EXPECT_GE(elapsed, 1500u);
  EXPECT_LE(elapsed, 5000u);
}

TEST_F(Processes, WaitForProgramEndWithoutProcessIsAtOnce) {
  const DWORD start = GetTickCount();
  // With no such process it returns true within a second, without using its 60000 ms limit.
  EXPECT_TRUE(WaitForProgramEnd(folder + "kvnothing.exe", 60000));
  EXPECT_LE(GetTickCount() - start, 1000u);
}

// ---- Windows of this process -------------------------------------------------------

HWND MakeWindow(const char* title, HWND owner) {
  // The static flag registers the class only on the first call in this process.
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KvProcessTestWindow";
    RegisterClassA(&wc);
    registered = true;
  }
  // WS_OVERLAPPED without WS_VISIBLE keeps the windows hidden. The owner argument builds the owner
  // chain that TopOwner follows.
  return CreateWindowA("KvProcessTestWindow", title, WS_OVERLAPPED, 0, 0, 50, 50, owner, nullptr,
                       GetModuleHandleA(nullptr), nullptr);
}

TEST(TopOwner, FollowsTheChainToItsEnd) {
  HWND a = MakeWindow("a", nullptr);
  HWND b = MakeWindow("b", a);
  HWND c = MakeWindow("c", b);
  EXPECT_EQ(TopOwner(c), a);
  EXPECT_EQ(TopOwner(b), a);
  // An unowned window has no top owner: the result is nullptr, not the window itself.
  EXPECT_EQ(TopOwner(a), nullptr);
  EXPECT_EQ(TopOwner(nullptr), nullptr);
  // Owned windows are destroyed before their owners.
  DestroyWindow(c);
  DestroyWindow(b);
  DestroyWindow(a);
}

void CALLBACK DestroyLater(HWND window, UINT, UINT_PTR id, DWORD) {
  KillTimer(window, id);
  DestroyWindow(window);
}

TEST(WaitWhileWindowExists, ReturnsWhenTheWindowIsGone) {
  HWND w = MakeWindow("Waiting Window", nullptr);
  ASSERT_NE(w, nullptr);
  const DWORD t0 = GetTickCount();
  // Another title matches no window, so the wait must return at once (under 500 ms).
  WaitWhileWindowExists("KvProcessTestWindow", "Another Title");
  EXPECT_LT(GetTickCount() - t0, 500u);
  SetTimer(w, 1, 700, DestroyLater);
  const DWORD start = GetTickCount();
  // An empty title matches the class alone. The wait must dispatch this thread's messages for
  // DestroyLater to fire at 700 ms and end it.
  WaitWhileWindowExists("KvProcessTestWindow", "");
  const DWORD elapsed = GetTickCount() - start;
  EXPECT_FALSE(IsWindow(w));
  EXPECT_GE(elapsed, 650u);
  EXPECT_LE(elapsed, 2000u);
}

TEST(NotifyController, PostsOnlyOnceAControllerRegistered) {
  HWND controller = MakeWindow("controller", nullptr);
  ASSERT_NE(controller, nullptr);
  MSG msg;
  NotifyController(40, 1);
  EXPECT_FALSE(PeekMessageA(&msg, controller, 0, 0, PM_REMOVE));

  // A message number of 0 counts as unset, so nothing is posted.
  SetController(controller, 0);  // a window but no message number yet
  NotifyController(40, 1);
  EXPECT_FALSE(PeekMessageA(&msg, controller, 0, 0, PM_REMOVE));

  SetController(controller, WM_APP + 7);
  EXPECT_EQ(ControllerWindow(), controller);
  EXPECT_EQ(ControllerMessage(), static_cast<UINT>(WM_APP + 7));
  NotifyController(41, 2);
  ASSERT_TRUE(PeekMessageA(&msg, controller, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 7));
  // wParam and lParam carry NotifyController's two arguments.
  EXPECT_EQ(msg.wParam, 41u);
  EXPECT_EQ(msg.lParam, 2);
  // Resets the process-wide controller so it doesn't reach other tests.
  SetController(nullptr, 0);
  DestroyWindow(controller);
}

}  // namespace
}  // namespace kv
