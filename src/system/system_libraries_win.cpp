/*
 * Confines run-time DLL loading to the system folder. RestrictDllSearch narrows the process-wide
 * search at start. LoadSystemLibrary loads a named library from the system folder in one of two
 * ways: with LOAD_LIBRARY_SEARCH_SYSTEM32 where SetDefaultDllDirectories exists, and otherwise by
 * full path with the altered search order. Whether that function exists is asked once and cached
 * in searchFlags. SystemLibraryProc chains the load with GetProcAddress.
 */
#include "system/system_libraries_win.h"

#include <string>

namespace kv {
namespace {

// The flags and SetDefaultDllDirectories came with the same system update: where
// the function is missing, LoadLibraryExA would refuse the flag.
enum class SearchFlags { NotAsked, Known, Unknown };
// Set on the first SearchFlagsKnown call and kept for the rest of the process.
SearchFlags searchFlags = SearchFlags::NotAsked;

using SetDefaultDllDirectoriesFunc = BOOL(WINAPI*)(DWORD);

// Looked up by name at run time, so a system lacking the export simply yields nullptr.
SetDefaultDllDirectoriesFunc DefaultDirectoriesFunction() {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (!kernel) return nullptr;
  return reinterpret_cast<SetDefaultDllDirectoriesFunc>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
}

bool SearchFlagsKnown() {
  if (searchFlags == SearchFlags::NotAsked)
    searchFlags = DefaultDirectoriesFunction() ? SearchFlags::Known : SearchFlags::Unknown;
  return searchFlags == SearchFlags::Known;
}

std::string SystemFolderPath() {
  char buffer[MAX_PATH + 1] = {};
  // One byte is kept spare. A result at or above MAX_PATH means the buffer was too small, and 0
  // means failure; both give an empty text, and the caller then loads nothing.
  const UINT length = GetSystemDirectoryA(buffer, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::string();
  return std::string(buffer, length);
}

}  // namespace

void RestrictDllSearch() {
  SetDefaultDllDirectoriesFunc restrict = DefaultDirectoriesFunction();
  // Used when the function is missing or returns FALSE. The empty string at least takes the
  // current folder out of the search.
  if (!restrict || !restrict(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryA("");
}

HMODULE LoadSystemLibrary(const char* name) {
  // Stops the system from showing an error box for a missing file during the load. The previous
  // mode is restored whatever the load returns.
  const UINT previousMode = SetErrorMode(SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS);
  HMODULE library = nullptr;
  if (SearchFlagsKnown()) {
    library = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  } else {
    // The full path, and its dependencies searched from the library's folder on.
    const std::string folder = SystemFolderPath();
    if (!folder.empty())
      library = LoadLibraryExA((folder + "\\" + name).c_str(), nullptr,
                               LOAD_WITH_ALTERED_SEARCH_PATH);
  }
  SetErrorMode(previousMode);
  return library;
}

FARPROC SystemLibraryProc(const char* library, const char* proc) {
  HMODULE module = LoadSystemLibrary(library);
  return module ? GetProcAddress(module, proc) : nullptr;
}

}  // namespace kv
