// Acting on other programs known by their executable's path: finding the process,
// waiting for its end, ranking its windows for the main one, posting to it, ending
// it; and the controller that hears the agent's progress. State: the controller
// window and message, the process interfaces bound on first use. Used by the
// update flow, request forwarding, the relaunch and the setup run's window wait.
#pragma once

#include <windows.h>

#include <string>

#include "system/handles_win.h"
#include "system/process.h"

namespace kv {

// Starts commandLine with the show command; the process handle, empty when the process
// cannot be created (GetLastError says why).
UniqueHandle StartProcess(const std::string& commandLine, int showCommand);
// Returns when the process has ended, keeping the windows responsive meanwhile.
void WaitForProcess(HANDLE process);

// ---- Processes ------------------------------------------------------------------
// Id of a running process whose executable matches path (full name; with fullPathOnly
// false also the bare file name; or the short form); of several, the one that comes
// last in the system's list. 0 when none or when no process interface exists.
DWORD FindProcessId(const std::string& path, bool fullPathOnly);
// path may be quoted and padded; a bare file name matches a process in any folder.
bool IsProcessRunning(const std::string& path);
// Returns about once a second after no process matches path any more, or once
// timeoutMs have passed (0 or less: no limit); keeps the windows responsive meanwhile.
void WaitForProcessEnd(const std::string& path, int timeoutMs);
// Terminates the matching process with exit code 0; true when the system accepted it.
bool TerminateProcessByPath(const std::string& path, bool fullPathOnly);

// ---- Windows ----------------------------------------------------------------------
// The top-level window of the matching process that owns the most of its windows,
// then has a title, then is visible; nullptr when none scores.
HWND FindMainWindow(const std::string& path, bool fullPathOnly);
HWND TopOwner(HWND window);  // last window of the owner chain; nullptr without an owner
// The top-level window of class className that belongs to the process running path
// (full name only); nullptr when there is none. Unlike FindMainWindow it never picks a
// box or notice the process shows beside its own hidden main window.
HWND FindProcessWindowOfClass(const std::string& path, const std::string& className);
// Posts to FindMainWindow's result; true when a window was found and the post was made.
bool PostProcessMessage(const std::string& path, bool fullPathOnly, UINT message,
                        WPARAM wParam, LPARAM lParam);
bool CloseProcessWindow(const std::string& path, bool fullPathOnly);  // WM_CLOSE (15, 255)
bool QuitProcessWindow(const std::string& path, bool fullPathOnly);   // WM_QUIT (15, 255)
// Returns once no top-level window of that class (and title, when not empty) exists,
// dispatching messages and sleeping 100 ms between checks.
void WaitWhileWindowExists(const std::string& className, const std::string& title);

// ---- Controller -------------------------------------------------------------------
// Set by the main window when a controller registers (wm_LocalMsg): where progress
// events go. Nothing is posted while either is unset.
void SetController(HWND window, UINT message);
HWND ControllerWindow();
UINT ControllerMessage();
// Posts ControllerMessage (wParam = event, lParam = value) to ControllerWindow.
void NotifyController(WPARAM wParam, LPARAM lParam);

}  // namespace kv
