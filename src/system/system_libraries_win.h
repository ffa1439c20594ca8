// Where the stub's DLLs come from: at start the process's DLL search is cut down to
// the system folder, and every library bound at run time is loaded from there by
// name, never from the setup's own folder. State: whether the system knows the
// search flags (asked once). Used by the entry and by every late-bound library.
#pragma once

#include <windows.h>

namespace kv {

// First thing in the entry: SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)
// where the system has it, SetDllDirectoryA("") otherwise (takes the current
// folder out of the search at least).
void RestrictDllSearch();

// The library name (no folder) from the system folder, its own dependencies
// searched there first; nullptr when missing. No error box for a missing file.
HMODULE LoadSystemLibrary(const char* name);
// The address of proc in that library (which stays loaded), or nullptr.
FARPROC SystemLibraryProc(const char* library, const char* proc);

}  // namespace kv
