// Processes and windows through the system: the process-status interface (with the
// full image name query where it exists) on the NT family, tool-help on 9x.
#include "system/process_win.h"

#include <tlhelp32.h>

#include <vector>

#include "system/folders_win.h"
#include "system/sysinfo_win.h"
#include "system/system_libraries_win.h"
#include "system/utils_win.h"

namespace kv {

namespace {

// Written only by SetController. NotifyController posts only while both are set.
HWND controllerWindow = nullptr;
UINT controllerMessage = 0;

// The access right the full image name query needs. It asks for less than
// PROCESS_QUERY_INFORMATION, so it opens processes that ModuleNames cannot.
constexpr DWORD ProcessQueryLimitedInformation = 0x1000;  // Vista and later
// Upper bound for the growing name buffers; each growth loop stops once its size passes it.
constexpr DWORD LongestName = 32768;

// The process interfaces, looked up on first use; a missing one stays nullptr.
struct ProcessApi {
  // The first four members come from psapi.dll, the last four from kernel32.dll.
  BOOL(WINAPI* enumProcesses)(DWORD*, DWORD, DWORD*);
  BOOL(WINAPI* enumProcessModules)(HANDLE, HMODULE*, DWORD, DWORD*);
  DWORD(WINAPI* getModuleFileNameEx)(HANDLE, HMODULE, LPSTR, DWORD);
  DWORD(WINAPI* getModuleBaseName)(HANDLE, HMODULE, LPSTR, DWORD);
  BOOL(WINAPI* queryFullProcessImageName)(HANDLE, DWORD, LPSTR, DWORD*);
  HANDLE(WINAPI* createSnapshot)(DWORD, DWORD);
  BOOL(WINAPI* process32First)(HANDLE, PROCESSENTRY32*);
  BOOL(WINAPI* process32Next)(HANDLE, PROCESSENTRY32*);
};

// F is deduced from the member, so each looked-up address is cast to exactly that member's
// function type. A missing export leaves the member nullptr.
template <typename F>
void Bind(F& target, FARPROC address) {
  target = reinterpret_cast<F>(address);
}

const ProcessApi& Api() {
  // A function-local static is initialised once, on the first call of Api(). Every lookup
  // therefore happens then and is reused afterwards.
  static ProcessApi api = [] {
    ProcessApi a{};
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel != nullptr) {
      Bind(a.queryFullProcessImageName, GetProcAddress(kernel, "QueryFullProcessImageNameA"));
      Bind(a.createSnapshot, GetProcAddress(kernel, "CreateToolhelp32Snapshot"));
      Bind(a.process32First, GetProcAddress(kernel, "Process32First"));
      Bind(a.process32Next, GetProcAddress(kernel, "Process32Next"));
    }
    Bind(a.enumProcesses, SystemLibraryProc("psapi.dll", "EnumProcesses"));
    Bind(a.enumProcessModules, SystemLibraryProc("psapi.dll", "EnumProcessModules"));
    Bind(a.getModuleFileNameEx, SystemLibraryProc("psapi.dll", "GetModuleFileNameExA"));
    Bind(a.getModuleBaseName, SystemLibraryProc("psapi.dll", "GetModuleBaseNameA"));
    return a;
  }();
  return api;
}

// "C:\A\b.exe" gives "b.exe". A text without a backslash comes back whole, and a trailing
// backslash gives "".
std::string AfterLastBackslash(const std::string& path) {
  const std::size_t cut = path.rfind('\\');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Short (8.3) form of an existing file's path; "" when there is none.
std::string ShortPathOf(const std::string& path) {
  if (path.empty()) return std::string();
  std::vector<char> buffer(MAX_PATH + 1, '\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    // GetShortPathNameA returns 0 when the file does not exist. It returns the copied length when
    // the form fits, or the needed size including the NUL when it does not. A needed 300 against
    // 261 chars grows the buffer to 301 and tries again. Four attempts cover a name that changes
    // between calls.
    const DWORD n = GetShortPathNameA(path.c_str(), buffer.data(),
                                      static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::string();
    if (n < buffer.size()) return std::string(buffer.data(), n);
    buffer.assign(n + 1, '\0');
  }
  return std::string();
}

// All process ids; the buffer grows while the system fills it completely.
std::vector<DWORD> ProcessIds() {
  std::vector<DWORD> ids;
  const ProcessApi& api = Api();
  if (api.enumProcesses == nullptr) return ids;
  // The buffer grows 1024 bytes (256 ids) at a time up to 4 MiB. With 300 processes, the first
  // call fills all 1024 bytes; the second, with 2048 bytes, reports 1200 and gives 300 ids. A
  // failed call or hitting the cap gives an empty list.
  for (DWORD bytes = 1024; bytes <= 4 * 1024 * 1024; bytes += 1024) {
    ids.assign(bytes / sizeof(DWORD), 0);
    DWORD filled = 0;
    if (!api.enumProcesses(ids.data(), bytes, &filled)) return {};
    if (filled < bytes) {
      ids.resize(filled / sizeof(DWORD));
      return ids;
    }
  }
  return {};
}

// Full image name through the query that also reads 64-bit processes from 32-bit code.
std::string QueriedImageName(DWORD pid) {
  const ProcessApi& api = Api();
  if (api.queryFullProcessImageName == nullptr) return std::string();
  const UniqueHandle process(OpenProcess(ProcessQueryLimitedInformation, FALSE, pid));
  if (!process) return std::string();
  std::string name;
  // Buffers of 261, 1044, 4176 and 16704 chars are tried; the next size, 66816, exceeds the limit.
  // The loop ends at the first name, and an error other than a short buffer gives "". Flag 0 asks
  // for the Win32 path form.
  for (DWORD size = MAX_PATH + 1; size <= LongestName && name.empty(); size *= 4) {
    std::vector<char> buffer(size, '\0');
    DWORD length = size;
    if (api.queryFullProcessImageName(process.get(), 0, buffer.data(), &length)) {
      name.assign(buffer.data(), length);
    } else if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
      break;
    }
  }
  return name;
}

// One name of a module through PSAPI, growing the buffer while the answer fills it.
template <typename Query>
std::string ModuleName(Query query, HANDLE process, HMODULE module) {
  // Sizes 256, 1024, 4096 and 16384 are tried. An answer of size - 1 chars or more may be cut
  // short, so 255 chars in a 256 buffer retries with 1024.
  for (DWORD size = 256; size <= LongestName; size *= 4) {
    std::vector<char> buffer(size, '\0');
    const DWORD n = query(process, module, buffer.data(), size);
    if (n == 0) return std::string();
    if (n < size - 1) return std::string(buffer.data(), n);
  }
  return std::string();
}

// Full and base name of the process's first module through PSAPI.
bool ModuleNames(DWORD pid, ProcessNames& names) {
  const ProcessApi& api = Api();
  if (api.enumProcessModules == nullptr || api.getModuleFileNameEx == nullptr ||
      api.getModuleBaseName == nullptr)
    return false;
  const UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
  if (!process) return false;
  HMODULE module = nullptr;
  DWORD needed = 0;
  // Room for one handle is enough: the first module listed is the executable. This route needs
  // read access to the process's memory. A missing base name still counts as success when the full
  // name was read.
  if (api.enumProcessModules(process.get(), &module, sizeof(module), &needed) &&
      module != nullptr) {
    names.fullName = ModuleName(api.getModuleFileNameEx, process.get(), module);
    names.baseName = ModuleName(api.getModuleBaseName, process.get(), module);
  }
  return !names.fullName.empty();
}

bool ReadProcessNames(DWORD pid, bool wantShort, ProcessNames& names) {
  // Reset first, because FindProcessIdNT reuses one ProcessNames across all processes. The short
  // form costs a file-system call, so it is read only when the caller can compare one.
  names = ProcessNames();
  names.fullName = QueriedImageName(pid);
  if (!names.fullName.empty()) {
    names.baseName = AfterLastBackslash(names.fullName);
  } else if (!ModuleNames(pid, names)) {
    return false;
  }
  if (wantShort) names.shortFullName = ShortPathOf(names.fullName);
  return true;
}

DWORD FindProcessIdNT(const std::string& path, const std::string& shortPath, bool fullPathOnly) {
  const std::vector<DWORD> ids = ProcessIds();
  ProcessNames names;
  for (std::size_t i = ids.size(); i-- > 0;) {  // the last in the list wins
    // Id 0 is skipped without opening it. A process whose names cannot be read is passed over, not
    // treated as a match.
    if (ids[i] == 0 || !ReadProcessNames(ids[i], !shortPath.empty(), names)) continue;
    if (ProcessNameMatches(names, path, shortPath, fullPathOnly)) return ids[i];
  }
  return 0;
}

DWORD FindProcessId9x(const std::string& path, const std::string& shortPath, bool fullPathOnly) {
  const ProcessApi& api = Api();
  if (api.createSnapshot == nullptr || api.process32First == nullptr ||
      api.process32Next == nullptr)
    return 0;
  const UniqueHandle snapshot(api.createSnapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return 0;
  DWORD found = 0;
  // dwSize must hold the structure's size before Process32First accepts it.
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = api.process32First(snapshot.get(), &entry); more;
       more = api.process32Next(snapshot.get(), &entry)) {
    ProcessNames names;
    names.fullName = entry.szExeFile;  // a full path on this family
    names.baseName = AfterLastBackslash(names.fullName);
    if (!shortPath.empty()) names.shortFullName = ShortPathOf(names.fullName);
    // The match found last overwrites earlier ones, so several matches give the same choice as on
    // NT.
    if (ProcessNameMatches(names, path, shortPath, fullPathOnly)) found = entry.th32ProcessID;
  }
  return found;
}

bool ProcessIdListed(DWORD pid) {
  // Takes a fresh list on each call. An empty list, such as when enumeration fails, reads as the
  // process having ended.
  for (DWORD id : ProcessIds()) {
    if (id == pid) return true;
  }
  return false;
}

// Sleeps even when a pending quit message ends the pump early, so loops never spin.
void PumpAndSleep(DWORD ms) {
  if (PumpMessages(ms)) Sleep(ms);
}

// The input-method windows the system makes for every thread with windows ("Default
// IME", hidden, titled): never the window a program shows as itself.
bool IsSystemImeWindow(HWND window) {
  // Longer class names are cut at 31 characters and so never equal either name. The comparison
  // ignores case.
  char name[32] = {};
  GetClassNameA(window, name, sizeof name);
  return lstrcmpiA(name, "IME") == 0 || lstrcmpiA(name, "MSCTFIME UI") == 0;
}

BOOL CALLBACK CollectProcessWindow(HWND window, LPARAM context) {
  auto* analizer = reinterpret_cast<TAnalizer*>(context);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  // Keeps enumerating even when Collect refuses a window once Capacity is reached. context is the
  // TAnalizer passed by FindMainWindow.
  if (pid == analizer->processId && !IsSystemImeWindow(window)) analizer->Collect(window);
  return TRUE;
}

// Adapters from the opaque WindowRef to HWND, so the ranking in process.cpp makes no system call
// itself.
WindowRef TopOwnerRef(WindowRef window) { return TopOwner(static_cast<HWND>(window)); }
bool HasTitle(WindowRef window) { return !WindowTextOf(static_cast<HWND>(window)).empty(); }
bool IsVisible(WindowRef window) { return IsWindowVisible(static_cast<HWND>(window)) != FALSE; }

}  // namespace

DWORD FindProcessId(const std::string& path, bool fullPathOnly) {
  // A blank path returns 0 without enumerating anything. The short form is "" for a missing file,
  // which turns off short-form matching. ProcessNameMatches trims path itself.
  if (Trim(path).empty()) return 0;
  const std::string shortPath = ShortPathOf(Trim(path));
  return IsWindowsNT() ? FindProcessIdNT(path, shortPath, fullPathOnly)
                       : FindProcessId9x(path, shortPath, fullPathOnly);
}

bool IsProcessRunning(const std::string& path) {
  return FindProcessId(UnquoteTrimmed(path, false), false) != 0;
}

void WaitForProcessEnd(const std::string& path, int timeoutMs) {
  const std::string prepared = UnquoteTrimmed(path, false);
  const DWORD start = GetTickCount();
  auto timedOut = [&] {
    // A timeout below 1 never ends the wait. The unsigned tick difference stays right across the
    // counter's wrap.
    return timeoutMs >= 1 && GetTickCount() - start >= static_cast<DWORD>(timeoutMs);
  };
  // The first check comes only after one second. From then on the state is checked about once a
  // second, so the wait ends up to a second after the process has gone. With timeoutMs 3000 the
  // loop stops after about three seconds.
  WaitPumping(1000, 0);
  if (IsWindowsNT()) {
    // Follows the one process found now, even if another of that path starts meanwhile.
    const DWORD pid = FindProcessId(prepared, false);
    if (pid == 0) return;
    do {
      WaitPumping(1000, 0);
    } while (!timedOut() && ProcessIdListed(pid));
    return;
  }
  // On 9x the path is searched again on each round, so any process of that path keeps the wait
  // going.
  do {
    WaitPumping(1000, 0);
  } while (!timedOut() && IsProcessRunning(prepared));
}

bool TerminateProcessByPath(const std::string& path, bool fullPathOnly) {
  const DWORD pid = FindProcessId(path, fullPathOnly);
  if (pid == 0) return false;
  const UniqueHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, pid));
  return process && TerminateProcess(process.get(), 0) != FALSE;
}

HWND TopOwner(HWND window) {
  if (window == nullptr) return nullptr;
  HWND owner = GetWindow(window, GW_OWNER);
  // A window without an owner gives nullptr, not itself, so Score credits owners only. For A owned
  // by B owned by C, TopOwner(A) is C.
  if (owner == nullptr) return nullptr;
  for (HWND next = GetWindow(owner, GW_OWNER); next != nullptr; next = GetWindow(owner, GW_OWNER))
    owner = next;
  return owner;
}

HWND FindMainWindow(const std::string& path, bool fullPathOnly) {
  const DWORD pid = FindProcessId(path, fullPathOnly);
  if (pid == 0) return nullptr;
  TAnalizer analizer(pid);
  EnumWindows(CollectProcessWindow, reinterpret_cast<LPARAM>(&analizer));
  // Static because its three function pointers never change. EnumWindows visits top-level windows
  // only.
  static const WindowFacts facts = {TopOwnerRef, HasTitle, IsVisible};
  analizer.Score(facts);
  return static_cast<HWND>(analizer.Best());
}

HWND FindProcessWindowOfClass(const std::string& path, const std::string& className) {
  // The full name only: fullPathOnly is true here. FindWindowExA with a null parent walks the
  // top-level windows of className after window, and the first one owned by pid is returned.
  const DWORD pid = FindProcessId(path, true);
  if (pid == 0) return nullptr;
  for (HWND window = FindWindowExA(nullptr, nullptr, className.c_str(), nullptr);
       window != nullptr; window = FindWindowExA(nullptr, window, className.c_str(), nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == pid) return window;
  }
  return nullptr;
}

bool PostProcessMessage(const std::string& path, bool fullPathOnly, UINT message,
                        WPARAM wParam, LPARAM lParam) {
  HWND window = FindMainWindow(path, fullPathOnly);
  if (window == nullptr) return false;
  // PostMessageA returns without waiting, so true means only that the message was queued.
  return PostMessageA(window, message, wParam, lParam) != FALSE;
}

bool CloseProcessWindow(const std::string& path, bool fullPathOnly) {
  return PostProcessMessage(path, fullPathOnly, WM_CLOSE, 15, 255);
}

bool QuitProcessWindow(const std::string& path, bool fullPathOnly) {
  // A posted WM_QUIT ends the message loop of the window's thread rather than reaching its window
  // procedure.
  return PostProcessMessage(path, fullPathOnly, WM_QUIT, 15, 255);
}

void WaitWhileWindowExists(const std::string& className, const std::string& title) {
  // A null title matches any title. The wait has no time limit and returns only once the window is
  // gone.
  const char* wantedTitle = title.empty() ? nullptr : title.c_str();
  while (FindWindowA(className.c_str(), wantedTitle) != nullptr) PumpAndSleep(100);
}

void SetController(HWND window, UINT message) {
  controllerWindow = window;
  controllerMessage = message;
}

HWND ControllerWindow() { return controllerWindow; }
UINT ControllerMessage() { return controllerMessage; }

void NotifyController(WPARAM wParam, LPARAM lParam) {
  if (controllerWindow == nullptr || controllerMessage == 0) return;
  // The post does not wait for the controller, and its result is not checked.
  PostMessageA(controllerWindow, controllerMessage, wParam, lParam);
}

UniqueHandle StartProcess(const std::string& commandLine, int showCommand) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(showCommand);
  PROCESS_INFORMATION info = {};
  std::string line = commandLine;  // CreateProcessA may write into its command line
  // With no application name, the first token of the line names the program. Handles are not
  // inherited.
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    return UniqueHandle();
  }
  // Kept in its own UniqueHandle, so only the process handle goes to the caller.
  const UniqueHandle thread(info.hThread);  // nothing waits on the thread
  return UniqueHandle(info.hProcess);
}

void WaitForProcess(HANDLE process) {
  // The handle, not the exit code: an engine may well exit with 259 (STILL_ACTIVE).
  while (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
    MsgWaitForMultipleObjects(1, &process, FALSE, 500, QS_ALLINPUT);
    PumpMessages(0);
  }
}

}  // namespace kv
