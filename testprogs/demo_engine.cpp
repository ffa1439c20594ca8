// Pretends to be the setup engine inside a package: installs the files beside it, shows its dialog, reports success.
//
// Started by the stub with its switches (" /TH_ID=_n", " /OriginExe=..." and the rest):
//   /DEST="folder"   where to install (default C:\Program Files\Kavrin Demo)
//   /EXIT=n          exit code (default 0)
//   /SHOW=ms         how long the dialog window stays (default 1500)
//   /KEEPATOM        leave the success atom: the setup did not complete
//   /CHILD=ms        leave a second process behind whose dialog window stays ms longer
//   /RECORD="file"   write what the engine saw: command line, folder, atom, files
// The dialog window's class is ".SDialog_Class_Name." plus the thread token.
#include <windows.h>

#include <string>
#include <vector>

#include "package/setup_rules.h"
#include "system/switches.h"
#include "system/utils_win.h"

namespace {

// Collect skips this name, so the stub's lock file is never copied or listed in the record.
const char SkipLockName[] = "~kavrin.lck";

// Each helper re-reads the command tail on every call; nothing is cached.
std::string Tail() { return kv::CommandTail(); }
std::string Param(const char* name) { return kv::ParamValueIn(Tail(), name); }
bool Has(const char* name) { return kv::ParamPresentIn(Tail(), name); }
long long IntParam(const char* name, long long def) { return kv::ParamIntIn(Tail(), name, def); }

// When the path has no backslash, find_last_of returns npos and the whole path comes back.
std::string Folder(const std::string& path) { return path.substr(0, path.find_last_of('\\')); }

struct Found {
  std::string relative;
  unsigned long long size;
  std::uint32_t dosDate;
};

// The DOS date goes in the high 16 bits and the time in the low 16, both taken from the local
// time. If a conversion fails, date and clock stay 0.
std::uint32_t DosDate(const FILETIME& time) {
  FILETIME local;
  WORD date = 0, clock = 0;
  FileTimeToLocalFileTime(&time, &local);
  FileTimeToDosDateTime(&local, &date, &clock);
  return (static_cast<std::uint32_t>(date) << 16) | clock;
}

// Every file below folder except the engine itself and the stub's lock file.
void Collect(const std::string& folder, const std::string& prefix, const std::string& self,
             std::vector<Found>& files) {
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    const std::string full = folder + "\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // The prefix grows with each folder level, so a file in "sub" is recorded as "sub\name"
      // relative to the top folder.
      Collect(full, prefix + name + "\\", self, files);
    } else if (lstrcmpiA(full.c_str(), self.c_str()) != 0 && name != SkipLockName) {
      files.push_back({prefix + name,
                       (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) |
                           data.nFileSizeLow,
                       DosDate(data.ftLastWriteTime)});
    }
  } while (FindNextFileA(find, &data));
  FindClose(find);
}

void MakeFolders(const std::string& path) {
  // The search starts at index 3 to step past a drive root such as "C:\". Each ancestor is then
  // created in order, and a failure for a folder that already exists is ignored.
  for (std::size_t pos = path.find('\\', 3); pos != std::string::npos;
       pos = path.find('\\', pos + 1)) {
    CreateDirectoryA(path.substr(0, pos).c_str(), nullptr);
  }
  CreateDirectoryA(path.c_str(), nullptr);
}

void Install(const std::string& source, const std::string& dest, const std::vector<Found>& files) {
  MakeFolders(dest);
  for (const Found& file : files) {
    const std::string target = dest + "\\" + file.relative;
    MakeFolders(Folder(target));
    // Passing FALSE lets an existing file at the target be overwritten.
    CopyFileA((source + "\\" + file.relative).c_str(), target.c_str(), FALSE);
  }
}

void Record(const std::string& path, const std::string& text) {
  // CREATE_ALWAYS replaces any earlier record, so each run leaves only its own.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The only timer is the one ShowDialog sets. When it fires, the window is destroyed, and
  // WM_DESTROY posts the quit that ends ShowDialog's message loop.
  if (message == WM_TIMER) DestroyWindow(window);
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(window, message, wParam, lParam);
}

// The engine's dialog: of the class the stub waits for, shown for ms.
void ShowDialog(const std::string& token, const std::string& text, int ms, int show) {
  // The thread token from /TH_ID= is appended so the stub can find this window by its class.
  const std::string className = std::string(kv::DialogClassName) + token;
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = DialogProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = className.c_str();
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, className.c_str(), "Kavrin Demo Setup",
                                WS_CAPTION | WS_SYSMENU, 200, 200, 460, 160,
                                nullptr, nullptr, windowClass.hInstance, nullptr);
  CreateWindowExA(0, "Static", text.c_str(), WS_CHILD | WS_VISIBLE, 16, 16, 420, 90, window,
                  nullptr, windowClass.hInstance, nullptr);
  ShowWindow(window, show);
  SetTimer(window, 1, static_cast<UINT>(ms), nullptr);
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const std::string token = Param("/TH_ID=");
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  GetStartupInfoA(&startup);
  // Uses the show command the starting process asked for, falling back to SW_SHOW. The value is
  // also written to the record as SHOW.
  const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOW;
  const int showMs = static_cast<int>(IntParam("/SHOW=", 1500));

  // Skips installing, recording and atom handling entirely; it only shows the dialog for /SHOW=
  // ms.
  if (Has("/DIALOGONLY")) {  // the process /CHILD= leaves behind
    ShowDialog(token, "Finishing the Kavrin Demo installation...", showMs, show);
    return 0;
  }

  const std::string self = kv::ExePath();
  const std::string source = Folder(self);
  std::string dest = Param("/DEST=");
  // An empty value and the literal TRUE are both treated as if no folder was given.
  if (dest.empty() || dest == "TRUE") dest = "C:\\Program Files\\Kavrin Demo";
  std::vector<Found> files;
  // Files are listed before any copying starts, so files copied into a destination under the
  // source folder are never listed or copied again.
  Collect(source, "", self, files);
  Install(source, dest, files);

  const std::string atom = std::string(kv::SuccessAtomName) + token;
  // Checked here, before the atom is deleted at the end, so ATOM= reports whether the atom existed
  // when the engine started.
  const bool atomThere = GlobalFindAtomA(atom.c_str()) != 0;
  const std::string recordPath = Param("/RECORD=");
  if (!recordPath.empty()) {
    char cwd[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, cwd);
    std::string text = std::string("COMMANDLINE=") + GetCommandLineA() + "\r\nFOLDER=" + source +
                       "\r\nCWD=" + cwd + "\r\nATOM=" + (atomThere ? "1" : "0") +
                       "\r\nSHOW=" + std::to_string(show) + "\r\nDEST=" + dest + "\r\n";
    for (const Found& file : files) {
      text += "FILE=" + file.relative + "|" + std::to_string(file.size) + "|" +
              std::to_string(file.dosDate) + "\r\n";
    }
    Record(recordPath, text);
  }

  // Blocks until the dialog's timer closes it, so the child below starts only after this window is
  // gone.
  ShowDialog(token, "Installing Kavrin Demo into\r\n" + dest + "\r\n\r\n" +
                        std::to_string(files.size()) + " files copied.",
             showMs, show);

  const long long child = IntParam("/CHILD=", 0);
  if (child > 0) {
    // The same token is passed on, so the child's window has the class the stub looks for.
    std::string line = "\"" + self + "\" /DIALOGONLY /TH_ID=" + token +
                       " /SHOW=" + std::to_string(child);
    STARTUPINFOA childStartup = {};
    childStartup.cb = sizeof childStartup;
    PROCESS_INFORMATION info = {};
    if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &childStartup, &info)) {
      CloseHandle(info.hThread);
      CloseHandle(info.hProcess);
    }
    // The child's window exists before this process ends.
    const std::string className = std::string(kv::DialogClassName) + token;
    // Waits at most 100 × 50 ms = 5 s for the child's window to appear.
    for (int i = 0; i < 100 && !FindWindowA(className.c_str(), nullptr); ++i) Sleep(50);
  }

  if (!Has("/KEEPATOM")) {
    // GlobalDeleteAtom removes only one reference, so the loop repeats until the name can no
    // longer be found.
    for (ATOM found; (found = GlobalFindAtomA(atom.c_str())) != 0;) GlobalDeleteAtom(found);
  }
  // Going through DWORD keeps the low 32 bits. For example, /EXIT=4294967295 becomes -1, which is
  // the exit code 0xFFFFFFFF.
  return static_cast<int>(static_cast<DWORD>(IntParam("/EXIT=", 0)));
}
