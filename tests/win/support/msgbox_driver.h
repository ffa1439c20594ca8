// Test driver for the stub's message box (class "KMsgBox"): finds a box, reads what
// it shows (caption, text, bold ranges, buttons, focus, geometry) and answers it
// with keys or clicks, from a thread other than the one that runs the box.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kvtest {

struct BoxView {
  HWND box = nullptr;
  HWND edit = nullptr;
  std::string caption;
  std::string text;                              // the rich-edit control's text
  // Bold character ranges, end exclusive; a line break counts as the character after it.
  std::vector<std::pair<int, int>> boldRanges;
  std::vector<HWND> buttons;                     // left to right
  std::vector<std::string> buttonCaptions;
  int focusedButton = -1;  // index into buttons; -1 when focus is elsewhere
  int defaultButton = -1;  // the button with the default-button look
  RECT boxRect = {};       // screen coordinates
  RECT clientRect = {};
  RECT editRect = {};      // client coordinates of the box
  std::vector<RECT> buttonRects;  // client coordinates of the box
  DWORD editStyle = 0;
  DWORD editExStyle = 0;
  bool closeGreyed = false;  // the Close item of the window menu
};

// The first visible box once it has been laid out; nullptr after timeoutMs.
HWND WaitForBox(DWORD timeoutMs = 10000);
// Waits until the focus of window's thread rests on window or one of its children
// (a busy machine may deliver the activation late); false after timeoutMs.
bool WaitForFocusWithin(HWND window, DWORD timeoutMs = 3000);
// True once box no longer exists.
bool WaitForBoxGone(HWND box, DWORD timeoutMs = 10000);
// Reads the box; moves the control's selection to find the bold characters.
BoxView ReadBox(HWND box);

// Key down (and up) of a virtual key, sent to the focused window of the box's thread.
void PressKey(HWND box, int virtualKey);
// Alt plus a character, as the system delivers it (WM_SYSCHAR).
void PressAltChar(HWND box, char ch);
void ClickButton(HWND button);
// The window menu's Close command (caption close button, Alt+F4).
void RequestClose(HWND box);

// Runs show on this thread while driver gets the box on a second thread; the box's
// result, or -1 when no box appeared (then driver is not called).
int DriveBox(const std::function<int()>& show, const std::function<void(HWND box)>& driver);

}  // namespace kvtest
