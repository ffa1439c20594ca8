// Kavrin Stub: the self-extracting front end of the Kavrin installer suite.
// One executable with a package appended: a setup stub, a web stub, a
// multi-volume setup or an auto-update agent, chosen at start-up (stub_win.h).
#include <windows.h>

#include "startup/stub_win.h"
#include "system/debug_channel_win.h"
#include "system/sysinfo_win.h"
#include "system/system_libraries_win.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // Before any library is loaded: nothing may come from the setup's own folder.
  kv::RestrictDllSearch();
  kv::PreloadSystemLibraries();
  kv::InitDebugChannel();
  kv::SetDebugLevel(2);
  // A failed allocation never comes back here: it ends the process where it happens
  // (allocation_win.cpp).
  ExitProcess(static_cast<UINT>(kv::RunStub()));
}
