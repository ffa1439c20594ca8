// Win32 side of the text toolkit: the real command line and executable path, message
// pumping for every wait, screen and locale values, shell open, late-bound library
// functions and the message-box shortcuts. Caches: ScreenDpi, DeveloperMode, loaded libraries.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "system/text.h"

namespace kv {

// ---- Command line ---------------------------------------------------------
std::string ExePath();  // full path of the running executable, never truncated
std::string CommandTail();  // GetCommandLineA less ExePath, trimmed
std::string ParamValue(const std::string& name);
bool ParamPresent(const std::string& name);
std::int64_t ParamInt(const std::string& name, std::int64_t defaultValue);

// ---- Waiting --------------------------------------------------------------
// Dispatches every waiting message, then sleeps ms. A WM_QUIT taken from the queue is
// posted again and ends the call at once (result true), so nested waits never swallow it.
bool PumpMessages(DWORD ms);
// Keeps the windows responsive for ms; step 0 means ms/10 clamped to 1..25.
void WaitPumping(DWORD ms, DWORD step);

// ---- Screen, shell, libraries ---------------------------------------------
int ScreenDpi();  // vertical logical pixels per inch, cached once read
int PointsToPixels(int points);
bool OpenWithShell(const std::string& file, const std::string& parameters, int showCommand);
// Address of procName in libraryPath (the library stays loaded), or nullptr.
FARPROC GetLibraryProc(const std::string& libraryPath, const std::string& procName);
bool DeveloperMode();  // environment variable DVX holds the developer code; cached

// ---- Clock and locale -----------------------------------------------------
DateTime LocalNow();
std::int64_t NowSeconds();  // local time as seconds since 1899-12-30
std::string LocaleDateSeparator();  // LOCALE_SDATE, "/" when unavailable
std::string LocaleTimeSeparator();  // LOCALE_STIME, ":" when unavailable
std::string LocaleMonthName(int month);  // full month name 1..12, "" when unavailable
// FormatDateTime with the user's separators and month name.
std::string FormatLocalDateTime(const std::string& pattern, const DateTime& dt);

// ---- Message boxes --------------------------------------------------------
// The owner of a box is a window, or one of the codes below (passed as OwnerCode(n)):
//   0 - the caption goes into the text as a heading; active window is the owner
//   1 - active window is the owner
//   2 - as 1, and the box's Close item is disabled
using BoxOwner = HWND;
inline BoxOwner OwnerCode(int code) {
  return reinterpret_cast<BoxOwner>(static_cast<INT_PTR>(code));
}
constexpr UINT MB_KV_NOCLOSE = 0x10000000;  // box style bit: disable the Close item

int ShowMessageBox(BoxOwner owner, const std::string& text, const std::string& caption,
                   const std::string& buttons, int charset, UINT style, DWORD timeoutMs);
void ShowError(BoxOwner owner, const std::string& text, const std::string& caption = "",
               const std::string& buttons = "", int charset = 0);
void ShowAttention(BoxOwner owner, const std::string& text, const std::string& caption = "",
                   const std::string& buttons = "", int charset = 0, DWORD timeoutMs = 0);
bool AskYesNo(BoxOwner owner, const std::string& text, const std::string& caption = "",
              const std::string& buttons = "", int charset = 0, DWORD timeoutMs = 0);
bool AskOkCancel(BoxOwner owner, const std::string& text, const std::string& caption = "",
                 const std::string& buttons = "", int charset = 0);

}  // namespace kv
