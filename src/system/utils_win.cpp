// Win32 side of the text toolkit; see utils_win.h.
#include "system/utils_win.h"

#include <shellapi.h>

#include <vector>

#include "system/switches.h"
#include "ui/msgbox_win.h"

namespace kv {

namespace {

// The developer code that DVX must hold to turn DeveloperMode on.
constexpr char kDeveloperCode[] = "731";

int g_screenDpi = 0;           // 0: not read yet
int g_developerMode = -1;      // -1: not read yet, 0: off, 1: on

std::string LocaleText(LCTYPE type) {
  char buffer[128] = {};
  int length = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, buffer, sizeof buffer);
  return length > 1 ? std::string(buffer, length - 1) : std::string();
}

// The box itself: the stub's own marked-up box.
int ShowBoxWindow(HWND owner, const std::string& text, const std::string& caption,
                  DWORD timeoutMs, UINT style, const std::string& buttons) {
  return RunMsgBox(owner, text, caption, buttons, style, static_cast<int>(timeoutMs));
}

}  // namespace

// ---- Command line ---------------------------------------------------------

std::string ExePath() {
  // A path longer than the buffer is truncated by the system: retry with more room.
  for (DWORD size = MAX_PATH; size <= 32768 * 4; size *= 2) {
    std::vector<char> buffer(size);
    DWORD length = GetModuleFileNameA(nullptr, buffer.data(), size);
    if (length == 0) return "";
    if (length < size) return std::string(buffer.data(), length);
  }
  return "";
}

std::string CommandTail() {
  const char* commandLine = GetCommandLineA();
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
  do {
    // With a quit pending the queue is left alone; the wait still lasts its time.
    if (PumpMessages(step)) Sleep(step);
  } while (!WaitIsOver(start, GetTickCount(), ms));
}

// ---- Screen, shell, libraries ---------------------------------------------

int ScreenDpi() {
  if (g_screenDpi == 0) {
    HDC screen = GetDC(nullptr);
    if (screen) {
      g_screenDpi = GetDeviceCaps(screen, LOGPIXELSY);
      ReleaseDC(nullptr, screen);
    }
  }
  return g_screenDpi;
}

int PointsToPixels(int points) { return MulDiv(points, ScreenDpi(), 72); }

bool OpenWithShell(const std::string& file, const std::string& parameters, int showCommand) {
  HINSTANCE result = ShellExecuteA(GetDesktopWindow(), nullptr, file.c_str(),
                                   parameters.empty() ? nullptr : parameters.c_str(), nullptr,
                                   showCommand);
  return reinterpret_cast<INT_PTR>(result) > 32;
}

FARPROC GetLibraryProc(const std::string& libraryPath, const std::string& procName) {
  HMODULE library = LoadLibraryA(libraryPath.c_str());  // kept loaded for the process's life
  if (!library) return nullptr;
  return GetProcAddress(library, procName.c_str());
}

bool DeveloperMode() {
  if (g_developerMode < 0) {
    char value[16] = {};
    DWORD length = GetEnvironmentVariableA("DVX", value, sizeof value);
    g_developerMode = (length > 0 && length < sizeof value && std::string(value, length) == kDeveloperCode)
                          ? 1 : 0;
  }
  return g_developerMode == 1;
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
  return LocaleText(LOCALE_SMONTHNAME1 + static_cast<LCTYPE>(month - 1));
}

std::string FormatLocalDateTime(const std::string& pattern, const DateTime& dt) {
  return FormatDateTime(pattern, dt, LocaleDateSeparator(), LocaleTimeSeparator(),
                        LocaleMonthName(dt.month));
}

// ---- Message boxes --------------------------------------------------------

int ShowMessageBox(BoxOwner owner, const std::string& text, const std::string& caption,
                   const std::string& buttons, int charset, UINT style, DWORD timeoutMs) {
  const UINT_PTR ownerValue = reinterpret_cast<UINT_PTR>(owner);
  std::string boxText = text;
  if (charset == 177 || charset == 178) style |= MB_RIGHT | MB_RTLREADING;  // Hebrew, Arabic
  if (ownerValue == 0) boxText = MessageWithHeading(text, caption);
  if (ownerValue == 2) style |= MB_KV_NOCLOSE;
  if (ownerValue < 3) owner = GetActiveWindow();
  style |= MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST;

  const int id = ShowBoxWindow(owner, boxText, caption, timeoutMs, style, buttons);
  WaitPumping(100, 0);
  return id;
}

namespace {

std::string CaptionOr(const std::string& caption, int standardIndex) {
  return caption.empty() ? ListItem(StandardCaptions, standardIndex, "") : caption;
}

std::string ButtonsOr(const std::string& buttons) {
  return buttons.empty() ? std::string(StandardButtons) : buttons;
}

}  // namespace

void ShowError(BoxOwner owner, const std::string& text, const std::string& caption,
               const std::string& buttons, int charset) {
  ShowMessageBox(owner, text, CaptionOr(caption, 0), ButtonsOr(buttons), charset, MB_ICONHAND, 0);
}

void ShowAttention(BoxOwner owner, const std::string& text, const std::string& caption,
                   const std::string& buttons, int charset, DWORD timeoutMs) {
  ShowMessageBox(owner, text, CaptionOr(caption, 1), ButtonsOr(buttons), charset,
                 MB_ICONEXCLAMATION, timeoutMs);
}

bool AskYesNo(BoxOwner owner, const std::string& text, const std::string& caption,
              const std::string& buttons, int charset, DWORD timeoutMs) {
  return ShowMessageBox(owner, text, CaptionOr(caption, 2), ButtonsOr(buttons), charset,
                        MB_ICONQUESTION | MB_YESNO, timeoutMs) == IDYES;
}

bool AskOkCancel(BoxOwner owner, const std::string& text, const std::string& caption,
                 const std::string& buttons, int charset) {
  return ShowMessageBox(owner, text, CaptionOr(caption, 2), ButtonsOr(buttons), charset,
                        MB_ICONQUESTION | MB_OKCANCEL, 0) == IDOK;
}

}  // namespace kv
