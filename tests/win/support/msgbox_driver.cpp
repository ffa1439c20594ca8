// Message-box test driver; see msgbox_driver.h.
#include "support/msgbox_driver.h"

#include <richedit.h>

#include <algorithm>
#include <thread>

namespace kvtest {

namespace {

// The 64-byte buffer cuts longer class names at 63 characters, which still leaves room for every
// class name this driver compares against.
std::string ClassOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

// Room for length characters plus the terminator is reserved. The string is then cut to the count
// actually read, which may be fewer than the reported length, and a failed read gives "".
std::string TextOf(HWND window) {
  const int length = GetWindowTextLengthA(window);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  const int read = GetWindowTextA(window, &text[0], length + 1);
  text.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
  return text;
}

// MapWindowPoints with a count of 2 treats the RECT as its two corner POINTs, turning screen
// coordinates into the parent's client coordinates.
RECT ClientRectIn(HWND child, HWND parent) {
  RECT rect = {};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// EnumChildWindows callback: context is the address of a std::vector<HWND>. Returning TRUE keeps
// the enumeration going, so every descendant is collected, not only the direct children.
BOOL CALLBACK CollectChild(HWND child, LPARAM context) {
  reinterpret_cast<std::vector<HWND>*>(context)->push_back(child);
  return TRUE;
}

// Selects the one character [position, position+1) and reads the selection's format. It counts as
// bold only when the mask says bold is uniform and the effect is set. It leaves the selection
// moved.
bool IsBold(HWND edit, int position) {
  CHARRANGE range = {position, position + 1};
  SendMessageA(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  CHARFORMATA format = {};
  format.cbSize = sizeof format;
  SendMessageA(edit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  return (format.dwMask & CFM_BOLD) && (format.dwEffects & CFE_BOLD);
}

// Asks for the focus of the GUI thread that owns box, which need not be the calling thread;
// nullptr when the thread info cannot be read.
HWND FocusOfThreadOf(HWND box) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(box, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

}  // namespace

// Polls every 20 ms. A box counts only when it is visible and more than 10 pixels wide. The
// unsigned difference of tick counts stays right across the counter's wraparound.
HWND WaitForBox(DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < timeoutMs) {
    HWND box = FindWindowA("KMsgBox", nullptr);
    RECT rect = {};
    if (box && IsWindowVisible(box) && GetWindowRect(box, &rect) && rect.right - rect.left > 10) {
      // The result is ignored: the box is returned even when its focus never arrives within the
      // default 3000 ms.
      WaitForFocusWithin(box);
      Sleep(100);  // let the box finish its buttons
      return box;
    }
    Sleep(20);
  }
  return nullptr;
}

bool WaitForFocusWithin(HWND window, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < timeoutMs) {
    const HWND focus = FocusOfThreadOf(window);
    if (focus && (focus == window || IsChild(window, focus))) return true;
    Sleep(20);
  }
  return false;
}

// Existence is checked before the timeout, so a box that is already gone gives true even with a
// timeout of 0.
bool WaitForBoxGone(HWND box, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (IsWindow(box)) {
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(20);
  }
  return true;
}

BoxView ReadBox(HWND box) {
  BoxView view;
  view.box = box;
  view.caption = TextOf(box);
  GetWindowRect(box, &view.boxRect);
  GetClientRect(box, &view.clientRect);

  std::vector<HWND> children;
  // Collects all descendants first, then classifies them. With several rich-edit controls, the
  // last one in enumeration order becomes edit.
  EnumChildWindows(box, CollectChild, reinterpret_cast<LPARAM>(&children));
  for (HWND child : children) {
    const std::string name = ClassOf(child);
    if (name == "RICHEDIT" || name == "RichEdit20A" || name == "RichEdit20W") view.edit = child;
    if (lstrcmpiA(name.c_str(), "Button") == 0) view.buttons.push_back(child);
  }
  // Index 0 becomes the leftmost button, compared by left edge in the box's client coordinates.
  std::sort(view.buttons.begin(), view.buttons.end(), [box](HWND a, HWND b) {
    return ClientRectIn(a, box).left < ClientRectIn(b, box).left;
  });

  // The focus is read once, before the loop, so every button is compared against the same
  // snapshot.
  const HWND focus = FocusOfThreadOf(box);
  for (std::size_t i = 0; i < view.buttons.size(); ++i) {
    HWND button = view.buttons[i];
    view.buttonCaptions.push_back(TextOf(button));
    view.buttonRects.push_back(ClientRectIn(button, box));
    // The low four style bits hold the button type; if several buttons have the default type, the
    // last one in left-to-right order wins.
    if ((GetWindowLongA(button, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON) view.defaultButton = static_cast<int>(i);
    if (button == focus) view.focusedButton = static_cast<int>(i);
  }

  if (view.edit) {
    view.text = TextOf(view.edit);
    view.editRect = ClientRectIn(view.edit, box);
    view.editStyle = static_cast<DWORD>(GetWindowLongA(view.edit, GWL_STYLE));
    view.editExStyle = static_cast<DWORD>(GetWindowLongA(view.edit, GWL_EXSTYLE));
    // A line break shows no format of its own (the control may report the one of
    // the run before it): it counts as the character after it.
    const int length = static_cast<int>(view.text.size());
    // One extra entry at index length stays false, so a line break at the very end counts as not
    // bold.
    std::vector<bool> bold(static_cast<std::size_t>(length) + 1, false);
    // Runs backwards so that bold[i + 1] is already known when i is a line break. For "A\r\nB"
    // with only B bold: i=3 is bold, i=2 and i=1 copy it, i=0 is not bold, which gives the range
    // {1,4}.
    for (int i = length - 1; i >= 0; --i) {
      const char ch = view.text[static_cast<std::size_t>(i)];
      bold[i] = (ch == '\r' || ch == '\n') ? bold[i + 1] : IsBold(view.edit, i);
    }
    for (int i = 0; i < length; ++i) {
      if (!bold[i]) continue;
      // Extends the last range when it ends exactly at i. For example, bold at 1, 2, 3 and 5 gives
      // {1,4} and {5,6}.
      if (!view.boldRanges.empty() && view.boldRanges.back().second == i) {
        view.boldRanges.back().second = i + 1;
      } else {
        view.boldRanges.push_back({i, i + 1});
      }
    }
    // Collapses the selection to the start, undoing the selections that IsBold made.
    SendMessageA(view.edit, EM_SETSEL, 0, 0);
  }

  HMENU menu = GetSystemMenu(box, FALSE);
  // True when Close is grayed or disabled; false when the box has no window menu.
  view.closeGreyed = menu && (GetMenuState(menu, SC_CLOSE, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) != 0;
  return view;
}

void PressKey(HWND box, int virtualKey) {
  HWND target = FocusOfThreadOf(box);
  if (!target) target = box;
  const UINT scan = MapVirtualKeyA(static_cast<UINT>(virtualKey), 0);
  // lParam carries a repeat count of 1 and the scan code in bits 16-23. The key-up message also
  // sets bits 30 and 31 (previously down, being released). Both messages are posted, so the call
  // returns before the box handles them.
  PostMessageA(target, WM_KEYDOWN, static_cast<WPARAM>(virtualKey), 1 | (scan << 16));
  PostMessageA(target, WM_KEYUP, static_cast<WPARAM>(virtualKey), 1 | (scan << 16) | 0xC0000000u);
}

void PressAltChar(HWND box, char ch) {
  HWND target = FocusOfThreadOf(box);
  if (!target) target = box;
  // Bit 29 marks Alt as held. Going through unsigned char keeps characters above 127 from being
  // sign-extended.
  PostMessageA(target, WM_SYSCHAR, static_cast<WPARAM>(static_cast<unsigned char>(ch)), 1 | (1 << 29));
}

// Posted rather than sent, so the calling thread never blocks on the box's modal loop.
void ClickButton(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

void RequestClose(HWND box) { PostMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0); }

// show runs the box's modal loop on the calling thread. found is written by the helper and read
// only after join, so the join orders the two. The lambda captures by reference, which is sound
// because the helper ends before the function returns.
int DriveBox(const std::function<int()>& show, const std::function<void(HWND box)>& driver) {
  bool found = false;
  std::thread helper([&] {
    HWND box = WaitForBox();
    found = box != nullptr;
    if (box) driver(box);
  });
  const int result = show();
  helper.join();
  return found ? result : -1;
}

}  // namespace kvtest
