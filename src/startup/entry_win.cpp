// Kavrin Stub: the self-extracting front end of the Kavrin installer suite.
// One executable with a package appended: a setup stub, a web stub, a
// multi-volume setup or an auto-update agent, chosen at start-up (stub_win.h).
#include <windows.h>

#include "startup/stub_win.h"
#include "system/debug_channel_win.h"
#include "system/sysinfo_win.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  kv::PreloadSystemLibraries();
  kv::InitDebugChannel();
  kv::SetDebugLevel(2);
  int exitCode = kv::RunStub();
  ExitProcess(static_cast<UINT>(exitCode));
}
