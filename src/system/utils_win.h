// Win32 side of the text toolkit: the real command line and executable path, message
// pumping for every wait, screen and locale values and shell open. Caches: ScreenDpi,
// DeveloperMode.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "system/text.h"

namespace kv {

// ---- Command line ---------------------------------------------------------
std::string ExePath();  // full path of the running executable, never truncated
std::string CommandTail();  // GetCommandLineA less ExePath, trimmed
// text in the ANSI code page as UTF-16, for the wide functions; "" when it cannot be read.
std::wstring WideText(const std::string& text);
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
bool DeveloperMode();  // environment variable DVX holds the developer code; cached

// ---- Clock and locale -----------------------------------------------------
DateTime LocalNow();
std::int64_t NowSeconds();  // local time as seconds since 1899-12-30
std::string LocaleDateSeparator();  // LOCALE_SDATE, "/" when unavailable
std::string LocaleTimeSeparator();  // LOCALE_STIME, ":" when unavailable
std::string LocaleMonthName(int month);  // full month name 1..12, "" when unavailable
// FormatDateTime with the user's separators and month name.
std::string FormatLocalDateTime(const std::string& pattern, const DateTime& dt);

}  // namespace kv
