// Win32 side of the text toolkit; see utils_win.h.
#include "system/utils_win.h"

#include <shellapi.h>

#include <vector>

#include "system/switches.h"

namespace kv {

namespace {

// The developer code that DVX must hold to turn DeveloperMode on.
constexpr char DeveloperCode[] = "731";

int screenDpi = 0;           // 0: not read yet
int developerMode = -1;      // -1: not read yet, 0: off, 1: on

std::string LocaleText(LCTYPE type) {
  char buffer[128] = {};
  // GetLocaleInfoA counts the terminating NUL, so a failure (0) or a bare NUL (1) gives an empty
  // text, which the callers below replace with a default.
  int length = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer);
  return length > 1 ? std::string(buffer, length - 1) : std::string();
}


}  // namespace

// ---- Command line ---------------------------------------------------------

std::string ExePath() {
  // A path longer than the buffer is truncated by the system: retry with more room.
  for (DWORD size = MAX_PATH; size <= 32768 * 4; size *= 2) {
    std::vector<char> buffer(size);
    // A truncated path returns size itself, so only a length below size is complete. Sizes double
    // from MAX_PATH; the last try is 66560, because the next size passes 131072.
    DWORD length = GetModuleFileNameA(nullptr, buffer.data(), size);
    if (length == 0) return "";
    if (length < size) return std::string(buffer.data(), length);
  }
  return "";
}

std::wstring WideText(const std::string& text) {
  // With -1 as the length the count includes the NUL. An empty text or a failure gives 1 or 0;
  // after conversion the resize drops the NUL.
  const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (length <= 1) return std::wstring();
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], length);
  wide.resize(static_cast<std::size_t>(length - 1));
  return wide;
}

std::string CommandTail() {
  const char* commandLine = GetCommandLineA();
  // The command line is re-read on every call, so ParamValue, ParamPresent and ParamInt never
  // cache.
  return CommandTailOf(commandLine ? commandLine : "", ExePath());
}

std::string ParamValue(const std::string& name) { return ParamValueIn(CommandTail(), name); }

bool ParamPresent(const std::string& name) { return ParamPresentIn(CommandTail(), name); }

std::int64_t ParamInt(const std::string& name, std::int64_t defaultValue) {
  return ParamIntIn(CommandTail(), name, defaultValue);
}

// ---- Waiting --------------------------------------------------------------

bool PumpMessages(DWORD ms) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Leave the quit for the loop that owns it.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return true;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  if (ms > 0) Sleep(ms);
  return false;
}

void WaitPumping(DWORD ms, DWORD step) {
  step = WaitSliceMs(ms, step);
  const DWORD start = GetTickCount();
  // At least one slice runs, even for ms 0. For example, ms 100 with step 0 gives WaitSliceMs 10,
  // so the loop pumps and sleeps 10 ms at a time until 100 ms have passed.
  do {
    // With a quit pending the queue is left alone; the wait still lasts its time.
    if (PumpMessages(step)) Sleep(step);
  } while (!WaitIsOver(start, GetTickCount(), ms));
}

// ---- Screen, shell, libraries ---------------------------------------------

int ScreenDpi() {
  if (screenDpi == 0) {
    HDC screen = GetDC(nullptr);
    if (screen) {
      screenDpi = GetDeviceCaps(screen, LOGPIXELSY);
      ReleaseDC(nullptr, screen);
    }
  }
  return screenDpi;
}

// MulDiv rounds to the nearest integer: 9 points at 96 dpi give 9*96/72 = 12 pixels.
int PointsToPixels(int points) { return MulDiv(points, ScreenDpi(), 72); }

bool OpenWithShell(const std::string& file, const std::string& parameters, int showCommand) {
  HINSTANCE result = ShellExecuteA(GetDesktopWindow(), nullptr, file.c_str(),
                                   parameters.empty() ? nullptr : parameters.c_str(), nullptr,
                                   showCommand);
  // ShellExecuteA returns a value above 32 on success.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

bool DeveloperMode() {
  if (developerMode < 0) {
    char value[16] = {};
    DWORD length = GetEnvironmentVariableA("DVX", value, sizeof value);
    // A value of 16 characters or more makes the call return the needed size instead, and that
    // counts as off.
    developerMode = (length > 0 && length < sizeof value && std::string(value, length) == DeveloperCode)
                          ? 1 : 0;
  }
  return developerMode == 1;
}

// ---- Clock and locale -----------------------------------------------------

DateTime LocalNow() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  DateTime dt;
  dt.year = now.wYear;
  dt.month = now.wMonth;
  dt.day = now.wDay;
  dt.hour = now.wHour;
  dt.minute = now.wMinute;
  dt.second = now.wSecond;
  dt.millisecond = now.wMilliseconds;
  return dt;
}

std::int64_t NowSeconds() { return DateTimeToSeconds(LocalNow()); }

std::string LocaleDateSeparator() {
  std::string separator = LocaleText(LOCALE_SDATE);
  return separator.empty() ? "/" : separator;
}

std::string LocaleTimeSeparator() {
  std::string separator = LocaleText(LOCALE_STIME);
  return separator.empty() ? ":" : separator;
}

std::string LocaleMonthName(int month) {
  if (month < 1 || month > 12) return "";
  // The month-name constants are consecutive, so month 3 asks for LOCALE_SMONTHNAME1 + 2.
  return LocaleText(LOCALE_SMONTHNAME1 + static_cast<LCTYPE>(month - 1));
}

std::string FormatLocalDateTime(const std::string& pattern, const DateTime& dt) {
  return FormatDateTime(pattern, dt, LocaleDateSeparator(), LocaleTimeSeparator(),
                        LocaleMonthName(dt.month));
}

}  // namespace kv
