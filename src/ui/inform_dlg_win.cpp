// StubInformDlg: the notice window, its rich-edit control, the button strip and the
// window's own loop.
#include "ui/inform_dlg_win.h"

#include <richedit.h>

#include "system/handles_win.h"
#include "system/system_libraries_win.h"
#include "system/text.h"
#include "system/utils_win.h"
#include "ui/notice_place.h"

namespace kv {

namespace {

constexpr char NoticeClass[] = "KRichEditBox";
constexpr int TextLeft = 3;
constexpr int StripHeight = 43;     // the button strip, its top line included
constexpr int ButtonBottomGap = 33;  // from the button's top to the client's bottom
constexpr int ButtonWidth = 160;
constexpr int ButtonHeight = 25;
constexpr int TextCellHeight = 15;

// Everything one notice needs while it is open; lives on ShowInformNotice's stack,
// so a later notice starts with its own cleared flag.
struct NoticeState {
  HWND window = nullptr;
  HWND edit = nullptr;
  HWND button = nullptr;
  GdiObject<HFONT> textFont;
  GdiObject<HFONT> buttonFont;
  std::string address;
  bool destroyed = false;
};

void LoadRichEditLibrary() {
  if (GetModuleHandleA("RICHED32.DLL")) return;  // loaded at start, kept
  LoadSystemLibrary("RICHED32.DLL");
}

HFONT CreateNoticeFont(int height, const std::string& face, int charset) {
  return CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, static_cast<BYTE>(charset),
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_SWISS, face.c_str());
}

// "Tahoma", the agent's default box face, reads poorly in a long notice.
std::string TextFontFace(const std::string& fontName) {
  return (fontName.empty() || fontName == "Tahoma") ? "Verdana" : fontName;
}

NoticeState* StateOf(HWND window) {
  return reinterpret_cast<NoticeState*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// ---- Layout and painting --------------------------------------------------

void LayOutControls(const NoticeState& state) {
  RECT client;
  GetClientRect(state.window, &client);
  const int cw = client.right, ch = client.bottom;
  const bool hasButton = state.button != nullptr;
  if (state.edit) {
    SetWindowPos(state.edit, nullptr, TextLeft, 0, cw - TextLeft, hasButton ? ch - StripHeight : ch,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (hasButton) {
    SetWindowPos(state.button, nullptr, (cw - ButtonWidth) / 2, ch - ButtonBottomGap, ButtonWidth,
                 ButtonHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void FillBand(HDC dc, int left, int top, int right, int bottom, int colourIndex) {
  RECT rect = {left, top, right, bottom};
  FillRect(dc, &rect, GetSysColorBrush(colourIndex));
}

void PaintNotice(const NoticeState& state) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(state.window, &paint);
  RECT client;
  GetClientRect(state.window, &client);
  const int cw = client.right, ch = client.bottom;
  FillBand(dc, 0, 0, cw, ch, COLOR_WINDOW);
  if (state.button) {
    FillBand(dc, 0, ch - StripHeight, cw, ch - StripHeight + 1, COLOR_3DDKSHADOW);
    FillBand(dc, 0, ch - StripHeight + 1, cw, ch, COLOR_BTNFACE);
  }
  EndPaint(state.window, &paint);
}

// ---- Window procedure -----------------------------------------------------

LRESULT CALLBACK NoticeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  NoticeState* state = StateOf(window);
  if (!state) return DefWindowProcA(window, message, wParam, lParam);

  switch (message) {
    case WM_CREATE:
      state->window = window;
      return 0;
    case WM_SIZE:
      LayOutControls(*state);
      return 0;
    case WM_PAINT:
      PaintNotice(*state);
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && state->button &&
          reinterpret_cast<HWND>(lParam) == state->button) {
        // A shell that cannot open the address is not reported: the notice closes.
        OpenWithShell(state->address, "", SW_SHOWNORMAL);
        PostMessageA(window, WM_CLOSE, 0, 0);
      }
      return 0;
    case WM_DESTROY:
      state->destroyed = true;
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// ---- Building the window --------------------------------------------------

bool RegisterNoticeClass() {
  WNDCLASSA windowClass = {};
  windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  windowClass.lpfnWndProc = NoticeProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  windowClass.lpszClassName = NoticeClass;
  return RegisterClassA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

void CreateTextControl(NoticeState& state, const std::string& content, bool rightToLeft) {
  const DWORD style = WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_WANTRETURN | WS_VSCROLL |
                      (rightToLeft ? ES_RIGHT : 0);
  state.edit = CreateWindowExA(rightToLeft ? WS_EX_RTLREADING : 0, "RICHEDIT", "", style, 0, 0, 10, 10,
                               state.window, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!state.edit) return;
  // Before any text goes in: the font becomes the default format that plain text takes
  // (a fresh control's own default may be a bold "System"). A rich-text document brings
  // its own formats.
  SendMessageA(state.edit, WM_SETFONT, reinterpret_cast<WPARAM>(state.textFont.get()), FALSE);
  SendMessageA(state.edit, EM_SETBKGNDCOLOR, 0, GetSysColor(COLOR_WINDOW));
  // Rich-edit 1.0 reads a text that starts "{\rtf" as a document; any other as plain text.
  SendMessageA(state.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(content.c_str()));
}

void CreateLinkButton(NoticeState& state, const std::string& caption) {
  state.button = CreateWindowExA(0, "Button", caption.c_str(),
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0,
                                 ButtonWidth, ButtonHeight, state.window, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
  if (!state.button) return;
  SendMessageA(state.button, WM_SETFONT, reinterpret_cast<WPARAM>(state.buttonFont.get()), FALSE);
  SetActiveWindow(state.window);
  SetFocus(state.button);
  SendMessageA(state.button, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

// Dispatches every message of the thread until the notice is gone. A quit message
// ends the notice too and is posted again for the loop that owns it.
void RunNoticeLoop(NoticeState& state) {
  MSG msg;
  while (!state.destroyed) {
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) {
      if (!state.destroyed && IsWindow(state.window)) DestroyWindow(state.window);
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// The screen without the task bar; the whole screen when the system does not say.
NoticeRect WorkArea() {
  RECT area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  NoticeRect rect;
  rect.left = area.left;
  rect.top = area.top;
  rect.width = area.right - area.left;
  rect.height = area.bottom - area.top;
  return rect;
}

// False when the window could not be made.
bool ShowNoticeWindow(HWND owner, const std::string& caption, const std::string& buttonCaption,
                      const std::string& content, const std::string& address, int width, int height,
                      bool rightToLeft, const std::string& fontName, int fontSize, int charset) {
  LoadRichEditLibrary();
  NoticeState state;
  state.address = address;
  state.buttonFont.reset(CreateNoticeFont(-PointsToPixels(fontSize), fontName, charset));
  state.textFont.reset(CreateNoticeFont(TextCellHeight, TextFontFace(fontName), charset));

  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (RegisterNoticeClass()) {
    const NoticeRect placed = PlaceNotice(width, height, WorkArea());
    CreateWindowExA(WS_EX_DLGMODALFRAME, NoticeClass, caption.c_str(),
                    WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, placed.left, placed.top,
                    placed.width, placed.height, owner, nullptr, instance, &state);
  }
  const bool made = state.window != nullptr;
  if (made && !state.destroyed) {
    CreateTextControl(state, content, rightToLeft);
    if (!address.empty()) CreateLinkButton(state, buttonCaption);
    LayOutControls(state);
    InvalidateRect(state.window, nullptr, TRUE);
    RunNoticeLoop(state);
  }
  UnregisterClassA(NoticeClass, instance);
  return made;
}

}  // namespace

bool ShowInformNotice(HWND owner, const std::string& caption, const std::string& buttonCaption,
                      const std::string& content, const std::string& address, int width,
                      int height, bool rightToLeft, const std::string& fontName, int fontSize,
                      int charset) {
  const std::string trimmedAddress = Trim(address);
  if (content.empty()) {
    if (trimmedAddress.empty()) return false;
    OpenWithShell(trimmedAddress, "", SW_SHOWNORMAL);
    return true;
  }
  return ShowNoticeWindow(owner, caption, buttonCaption, content, trimmedAddress, width, height,
                          rightToLeft, fontName, fontSize, charset);
}

}  // namespace kv
