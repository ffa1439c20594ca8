// Machine and user facts, error texts, the work area, AutoPlay cancel and the
// libraries loaded at start.
#include <windows.h>

#include <gtest/gtest.h>

#include <cfenv>

#include "system/registry_win.h"
#include "system/sysinfo_win.h"
#include "system/text.h"

namespace {

// Reads a REG_SZ straight from HKLM to check kv's reader against it. The buffer starts zeroed, so
// a failed read returns "", and found tells whether the value exists.
std::string RawRegString(const char* subkey, const char* name, bool& found) {
  char buffer[1024] = {};
  DWORD size = sizeof(buffer);
  found = RegGetValueA(HKEY_LOCAL_MACHINE, subkey, name, RRF_RT_REG_SZ, nullptr, buffer, &size) ==
          ERROR_SUCCESS;
  return buffer;
}

TEST(SysInfoWin, PlatformAndVersionKey) {
  EXPECT_TRUE(kv::IsWindowsNT());
  EXPECT_EQ(kv::WindowsVersionKey(),
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
}

TEST(SysInfoWin, UserAndComputerNames) {
  char user[512] = {};
  DWORD userSize = sizeof(user);
  ASSERT_TRUE(GetUserNameA(user, &userSize));
  // kv's names are compared with what the system calls return, after Trim.
  EXPECT_EQ(kv::LoginUserName(), kv::Trim(user));
  char computer[512] = {};
  DWORD computerSize = sizeof(computer);
  ASSERT_TRUE(GetComputerNameA(computer, &computerSize));
  EXPECT_EQ(kv::ComputerName(), kv::Trim(computer));
  EXPECT_FALSE(kv::ComputerName().empty());
}

TEST(SysInfoWin, RegisteredOwnerFallsBackToTheUser) {
  const char* key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  bool found = false;
  const std::string owner = RawRegString(key, "RegisteredOwner", found);
  // Without a RegisteredOwner value, the login user name is expected; a missing organization is
  // expected as "".
  EXPECT_EQ(kv::GetRegisteredOwner(), found ? kv::Trim(owner) : kv::LoginUserName());
  const std::string organization = RawRegString(key, "RegisteredOrganization", found);
  EXPECT_EQ(kv::GetRegisteredOrganization(), found ? kv::Trim(organization) : "");
}

TEST(SysInfoWin, AccountDomain) {
  EXPECT_FALSE(kv::GetCurrentDomainName().empty());
  EXPECT_EQ(kv::GetCurrentDomainName(), kv::AccountDomain(kv::LoginUserName()));
  // An account name that cannot exist gives an empty domain rather than a failure.
  EXPECT_EQ(kv::AccountDomain("NoSuchAccount_Kavrin_4711"), "");
}

TEST(SysInfoWin, WindowTextOf) {
  // A null window gives "".
  EXPECT_EQ(kv::WindowTextOf(nullptr), "");
  HWND window = CreateWindowA("STATIC", "Kavrin caption", 0, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(kv::WindowTextOf(window), "Kavrin caption");
  DestroyWindow(window);
}

TEST(SysInfoWin, LastErrorText) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  const std::string text = kv::LastErrorText();
  ASSERT_FALSE(text.empty());
  const char last = text.back();
  // A system error text must end neither in a period nor in a space or control character (any byte
  // of 32 or less).
  EXPECT_TRUE(last != '.' && static_cast<unsigned char>(last) > 32) << text;

  // An HRESULT such as this one gives a fixed text instead of a system message, and a code with no
  // message gives "".
  SetLastError(0x80004005);  // an HRESULT
  EXPECT_EQ(kv::LastErrorText(), "Error Reading \"SysUtils.SysErrorMessage(GetLastError)\"");
  SetLastError(0x1FFFFFF0);  // no message for it
  EXPECT_EQ(kv::LastErrorText(), "");
}

TEST(SysInfoWin, WorkAreaAndCentre) {
  const RECT area = kv::GetWorkArea();
  RECT expected = {};
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &expected, 0));
  EXPECT_TRUE(EqualRect(&area, &expected));
  const int width = area.right - area.left, height = area.bottom - area.top;
  ASSERT_GT(width, 0);

  // The corner is the work area's origin plus half the excess, in integer division. With a width
  // of 1920, x = left + (1920 - 101) / 2 = left + 909.
  POINT corner = kv::CenterInWorkArea(101, 51);
  EXPECT_EQ(corner.x, area.left + (width - 101) / 2);
  EXPECT_EQ(corner.y, area.top + (height - 51) / 2);
  // Wider than the work area: the left edge lies to its left (odd excess truncates).
  corner = kv::CenterInWorkArea(width + 11, height);
  EXPECT_EQ(corner.x, area.left - 5);
  EXPECT_EQ(corner.y, area.top);
}

TEST(SysInfoWin, AutoPlayCancelMessage) {
  // Expects 0 before any registration, so this test assumes nothing in this process registered the
  // message earlier.
  EXPECT_EQ(kv::AutoPlayCancelMsg(), 0u);
  kv::RegisterAutoPlayCancel(true);
  const UINT id = kv::AutoPlayCancelMsg();
  EXPECT_EQ(id, RegisterWindowMessageA("QueryCancelAutoPlay"));
  // Registered window messages lie at or above 0xC000. Registering twice keeps the same id, and
  // false brings it back to 0.
  EXPECT_GE(id, 0xC000u);
  kv::RegisterAutoPlayCancel(true);
  EXPECT_EQ(kv::AutoPlayCancelMsg(), id);
  kv::RegisterAutoPlayCancel(false);
  EXPECT_EQ(kv::AutoPlayCancelMsg(), 0u);
}

TEST(SysInfoWin, PreloadKeepsErrorModeAndFloatingPointSettings) {
  const UINT chosenMode = SEM_FAILCRITICALERRORS;
  // The chosen error mode and rounding mode are set first, so the test can see whether preloading
  // changes them.
  const UINT oldMode = SetErrorMode(chosenMode);
  const int oldRounding = std::fegetround();
  std::fesetround(FE_DOWNWARD);

  kv::PreloadSystemLibraries();

  EXPECT_EQ(std::fegetround(), FE_DOWNWARD);
  // SetErrorMode returns the previous mode, so this one call both restores the old mode and
  // reports what was left after preloading.
  EXPECT_EQ(SetErrorMode(oldMode), chosenMode);
  std::fesetround(oldRounding);

  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, sizeof(system));
  for (const char* name : {"shell32.dll", "RICHED32.DLL", "USP10.dll"}) {
    HMODULE module = GetModuleHandleA(name);
    ASSERT_NE(module, nullptr) << name;
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, sizeof(path));
    // Only the first lstrlenA(system) characters of the module path are compared, without case, so
    // the module must lie in the system folder.
    EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, path, lstrlenA(system), system,
                             -1),
              CSTR_EQUAL)
        << path;
  }
  // The rich-edit class is there for the message box.
  WNDCLASSA info;
  // The RICHEDIT class may be registered globally or under RICHED32.DLL's module, and either one
  // passes.
  EXPECT_TRUE(GetClassInfoA(nullptr, "RICHEDIT", &info) ||
              GetClassInfoA(GetModuleHandleA("RICHED32.DLL"), "RICHEDIT", &info));
}

}  // namespace
