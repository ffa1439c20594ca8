/*
 * Reads facts about the machine and user from the system and the registry, formats the last error,
 * centres windows in the work area and keeps the id of the AutoPlay-cancel message. Names come
 * through one helper that retries once with the size the system asks for; the registered owner
 * falls back to the login name, and the domain comes from looking that name up. The only shared
 * state is the message id, set by RegisterAutoPlayCancel and read by AutoPlayCancelMsg.
 */
#include "system/sysinfo_win.h"

#include <cfenv>
#include <vector>

#include "system/registry_win.h"
#include "system/system_libraries_win.h"
#include "system/text.h"

namespace kv {

const char LastErrorFallbackText[] = "Error Reading \"SysUtils.SysErrorMessage(GetLastError)\"";

namespace {

UINT autoPlayCancelMsg = 0;

// Calls query(buffer, &size) with 256 bytes, then once more with the size it
// asks for; the text up to its NUL, trimmed, or empty on failure.
template <typename Query>
std::string AskName(Query query) {
  DWORD size = 256;
  std::vector<char> buffer(size, '\0');
  if (!query(buffer.data(), &size)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER && GetLastError() != ERROR_BUFFER_OVERFLOW)
      return std::string();
    // On a too-small buffer the first call has reported the size it needs; one byte more leaves
    // room for a NUL.
    buffer.assign(size + 1, '\0');
    size = static_cast<DWORD>(buffer.size());
    if (!query(buffer.data(), &size)) return std::string();
  }
  return Trim(std::string(buffer.data()));
}

}  // namespace

void PreloadSystemLibraries() {
  static const char* const Libraries[] = {"shell32.dll", "USP10.dll", "MSLS31.dll",
                                           "RICHED32.DLL"};
  for (const char* name : Libraries) {
    // Some libraries change the floating-point control settings when they load.
    std::fenv_t environment;
    std::fegetenv(&environment);
    LoadSystemLibrary(name);
    std::fesetenv(&environment);
  }
}

bool IsWindowsNT() {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof(info);  // 148 bytes
  return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

std::string WindowsVersionKey() {
  const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  return IsWindowsNT() ? ReplaceAll(key, "Windows", "Windows NT", false) : key;
}

std::string LoginUserName() {
  return AskName([](char* buffer, DWORD* size) { return GetUserNameA(buffer, size) != FALSE; });
}

std::string ComputerName() {
  return AskName(
      [](char* buffer, DWORD* size) { return GetComputerNameA(buffer, size) != FALSE; });
}

std::string GetRegisteredOwner() {
  return Trim(ReadRegValue(WindowsVersionKey(), "RegisteredOwner", LoginUserName()));
}

std::string GetRegisteredOrganization() {
  return Trim(ReadRegValue(WindowsVersionKey(), "RegisteredOrganization", ""));
}

std::string AccountDomain(const std::string& account) {
  DWORD sidSize = 0;
  DWORD domainLength = 0;
  SID_NAME_USE use;
  // The first call only learns the sizes.
  LookupAccountNameA(nullptr, account.c_str(), nullptr, &sidSize, nullptr, &domainLength, &use);
  // When the sizing call reports no SID size, the domain is empty without a second lookup.
  if (sidSize == 0) return std::string();
  std::vector<BYTE> sid(sidSize, 0);
  std::vector<char> domain(domainLength + 1, '\0');
  // The length passed in is the whole buffer, NUL byte included.
  domainLength = static_cast<DWORD>(domain.size());
  if (!LookupAccountNameA(nullptr, account.c_str(), sid.data(), &sidSize, domain.data(),
                          &domainLength, &use))
    return std::string();
  return std::string(domain.data());
}

std::string GetCurrentDomainName() { return AccountDomain(LoginUserName()); }

std::string WindowTextOf(HWND window) {
  if (window == nullptr) return std::string();
  char buffer[1024] = {};
  const int length = GetWindowTextA(window, buffer, sizeof(buffer));
  // Titles are cut to 1023 characters; a failed read gives the empty text.
  return std::string(buffer, length > 0 ? length : 0);
}

std::string LastErrorText() {
  const DWORD code = GetLastError();
  // Codes with the top bit set get the fixed fallback text instead of a system lookup.
  if (code >= 0x80000000u) return LastErrorFallbackText;
  char buffer[256] = {};
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                     0, buffer, sizeof(buffer), nullptr);
  // A message that fills the whole buffer, or no message at all, gives an empty text.
  std::string text(buffer, length < sizeof(buffer) ? length : 0);
  // Trailing line breaks, blanks and periods go: "Access is denied.\r\n" becomes "Access is
  // denied".
  while (!text.empty() &&
         (static_cast<unsigned char>(text.back()) <= 32 || text.back() == '.'))
    text.pop_back();
  return text;
}

RECT GetWorkArea() {
  RECT area = {};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

POINT CenterInWorkArea(int width, int height) {
  const RECT area = GetWorkArea();
  POINT corner;
  // Example: a 0,0,1920,1040 work area and an 800 by 600 window give corner 560, 220; a window
  // wider than the area gets a corner left of it.
  corner.x = area.left + (area.right - area.left - width) / 2;
  corner.y = area.top + (area.bottom - area.top - height) / 2;
  return corner;
}

void RegisterAutoPlayCancel(bool enable) {
  // Only the low 16 bits of the registered id are kept; disabling stores 0, which
  // AutoPlayCancelMsg then returns.
  autoPlayCancelMsg = enable ? (RegisterWindowMessageA("QueryCancelAutoPlay") & 0xFFFF) : 0;
}

UINT AutoPlayCancelMsg() { return autoPlayCancelMsg; }

}  // namespace kv
