// Facts about the machine and the user (platform, names, domain, work area), the
// last system error as text, the AutoPlay-cancel message and the loading of four
// system libraries at start. State: the AutoPlay-cancel message id only.
#pragma once

#include <windows.h>

#include <string>

namespace kv {

// ---- Start ----------------------------------------------------------------
// Loads shell32.dll, USP10.dll, MSLS31.dll and RICHED32.DLL, in this order, from
// the system folder only (LoadSystemLibrary), with no error box for a missing file
// and the floating-point environment as it was. Missing ones are ignored; none is
// ever freed. The entry calls it right after RestrictDllSearch.
void PreloadSystemLibraries();

// ---- Platform and user ----------------------------------------------------
bool IsWindowsNT();
// "HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion", with
// "Windows NT" for "Windows" on the NT family.
std::string WindowsVersionKey();
std::string LoginUserName();  // trimmed; empty on failure
std::string ComputerName();   // trimmed; empty on failure
std::string GetRegisteredOwner();         // the login user name when not recorded
std::string GetRegisteredOrganization();  // empty when not recorded
std::string AccountDomain(const std::string& account);  // empty on failure
std::string GetCurrentDomainName();  // AccountDomain(LoginUserName())

// ---- Windows and errors ---------------------------------------------------
std::string WindowTextOf(HWND window);  // empty for the null window
// Message text of the thread's last error, without trailing blanks and periods.
std::string LastErrorText();
// The fixed text LastErrorText gives when no message can be had for the code.
extern const char LastErrorFallbackText[];

// ---- Work area ------------------------------------------------------------
RECT GetWorkArea();  // the screen without the task bar
// Left and top at which a window of this size is centred in the work area.
POINT CenterInWorkArea(int width, int height);

// ---- AutoPlay -------------------------------------------------------------
// true: registers "QueryCancelAutoPlay" and keeps its id; false: keeps 0.
// The main window and the message box answer that message with 1 (cancel).
void RegisterAutoPlayCancel(bool enable);
UINT AutoPlayCancelMsg();  // 0 until registered

}  // namespace kv
