// Pretends to be a system library planted beside a setup (comctl32.dll,
// wininet.dll, riched32.dll, ...): every process that loads it appends its own
// executable path to a file named as the DLL plus ".loaded", so a test sees
// that it was loaded at all. It offers the two entry points the stub once
// imported from comctl32, so that a process bound to it would still start.
#include <windows.h>

namespace {

void RecordLoading(HMODULE self) {
  char dll[MAX_PATH] = {};
  char exe[MAX_PATH] = {};
  if (!GetModuleFileNameA(self, dll, MAX_PATH - 8)) return;
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  lstrcatA(dll, ".loaded");
  HANDLE file = CreateFileA(dll, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, exe, lstrlenA(exe), &written, nullptr);
  WriteFile(file, "\r\n", 2, &written, nullptr);
  CloseHandle(file);
}

}  // namespace

extern "C" __declspec(dllexport) BOOL WINAPI InitCommonControlsEx(const void*) { return TRUE; }
extern "C" __declspec(dllexport) void WINAPI InitCommonControls() {}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) RecordLoading(instance);
  return TRUE;
}
