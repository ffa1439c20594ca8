// KMsgBox: window, rich-edit text, buttons, keyboard filter and modal loop; the rules
// without windows are in markup.cpp.
#include "ui/msgbox_win.h"

#include <richedit.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "system/handles_win.h"
#include "system/sysinfo_win.h"
#include "system/system_libraries_win.h"
#include "system/utils_win.h"
#include "ui/markup.h"

namespace kv {

namespace {

constexpr char BoxClass[] = "KMsgBox";
constexpr UINT_PTR TimeoutTimer = 1;
constexpr COLORREF BandColour = RGB(0, 78, 152);

// Box font settings, shared by every box of the process.
std::string fontFace = "Tahoma";
// In points; SetMsgBoxFont keeps this value when it is given size 0.
int fontSize = 8;
int fontCharset = DEFAULT_CHARSET;

// Everything one box needs while it is open; lives on RunMsgBox's stack.
struct BoxState {
  // Disabled while the box is up and enabled again by ReleasePreviousWindow.
  HWND previousActive = nullptr;
  // Set in WM_CREATE, so it is known before CreateWindowExA returns; still null afterwards means
  // creation failed.
  HWND box = nullptr;
  HWND edit = nullptr;
  GdiObject<HFONT> font;
  HICON icon = nullptr;
  // buttons and buttonWindows share indexes, so a click or key maps a window back to its BoxButton
  // by position.
  std::vector<BoxButton> buttons;
  std::vector<HWND> buttonWindows;
  int timeoutMs = 0;
  bool timerStarted = false;
  bool noClose = false;
  // Stays 0 unless a button or the timeout chooses, e.g. when the box is closed from the system
  // menu.
  int result = 0;
  // Filled by the EN_REQUESTRESIZE notification during FillAndSizeText's synchronous
  // EM_REQUESTRESIZE.
  int requestedWidth = 0;
  int requestedHeight = 0;
  // closing makes ReleasePreviousWindow run once, though both CloseBox and WM_DESTROY call it;
  // destroyed ends RunModalLoop.
  bool closing = false;
  bool destroyed = false;
};

void LoadRichEditLibrary() {
  static HMODULE library = nullptr;  // kept until the process ends
  if (library) return;
  // From the system folder only: a missing library leaves the box without rich text.
  library = LoadSystemLibrary("RICHED32.DLL");
}

HFONT CreateBoxFont() {
  // A negative height asks GDI for that character height in pixels, derived from the point size.
  return CreateFontA(-PointsToPixels(fontSize), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                     static_cast<BYTE>(fontCharset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, fontFace.c_str());
}

HICON BoxIcon(UINT style) {
  switch (style & BoxIconMask) {
    case MB_ICONHAND: return LoadIconA(nullptr, IDI_HAND);
    case MB_ICONQUESTION: return LoadIconA(nullptr, IDI_QUESTION);
    case MB_ICONEXCLAMATION: return LoadIconA(nullptr, IDI_EXCLAMATION);
    case MB_ICONASTERISK: return LoadIconA(nullptr, IDI_ASTERISK);
    // Any other icon bits, including none, show the program's own "MainIcon" resource.
    default: return LoadIconA(GetModuleHandleA(nullptr), "MainIcon");
  }
}

BoxState* StateOf(HWND box) {
  // The BoxState pointer stored at WM_NCCREATE; null for messages that arrive before it.
  return reinterpret_cast<BoxState*>(GetWindowLongPtrA(box, GWLP_USERDATA));
}

int OuterWidth(HWND window) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  return rect.right - rect.left;
}

int OuterHeight(HWND window) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  return rect.bottom - rect.top;
}

void ResizeWindow(HWND window, int width, int height) {
  SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- Choosing and closing -------------------------------------------------

void ChooseResult(BoxState& state, int result) {
  state.result = result;
  // Posted rather than handled at once, so the close runs later through WM_CLOSE, after the
  // current handler or key filter returns.
  PostMessageA(state.box, WM_CLOSE, 0, 0);
}

void ChooseButton(BoxState& state, int index) {
  // Out-of-range indexes, such as -1 from an unmatched letter key, are ignored.
  if (index >= 0 && index < static_cast<int>(state.buttons.size())) {
    ChooseResult(state, state.buttons[index].result);
  }
}

// Gives the previously active window back its input before the box goes away.
void ReleasePreviousWindow(BoxState& state) {
  if (state.closing) return;
  state.closing = true;
  // Re-enabled before the box is destroyed, so activation can return to this window rather than to
  // another one.
  if (state.previousActive && IsWindow(state.previousActive)) {
    EnableWindow(state.previousActive, TRUE);
    SetActiveWindow(state.previousActive);
    SetFocus(state.previousActive);
  }
}

void CloseBox(BoxState& state) {
  ReleasePreviousWindow(state);
  // KillTimer runs only when the timer was started, so no timeout can choose after the close.
  if (state.timerStarted) KillTimer(state.box, TimeoutTimer);
  state.timerStarted = false;
  // WM_DESTROY then sets destroyed, which ends RunModalLoop.
  DestroyWindow(state.box);
}

// ---- Painting -------------------------------------------------------------

void FillBand(HDC dc, int left, int top, int right, int bottom, HBRUSH brush) {
  RECT rect = {left, top, right, bottom};
  FillRect(dc, &rect, brush);
}

void PaintBox(BoxState& state) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(state.box, &paint);
  RECT client;
  GetClientRect(state.box, &client);
  const int cw = client.right, ch = client.bottom;

  FillBand(dc, 0, 0, cw, ch, GetSysColorBrush(COLOR_WINDOW));
  // From the bottom: a 35-pixel button-face strip, a white line above it, and a dark-shadow line
  // at ch - 37, where the band stops.
  FillBand(dc, 0, ch - 37, cw, ch - 36, GetSysColorBrush(COLOR_3DDKSHADOW));
  FillBand(dc, 0, ch - 36, cw, ch - 35, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  FillBand(dc, 0, ch - 35, cw, ch, GetSysColorBrush(COLOR_BTNFACE));
  // The brush is freed by GdiObject when PaintBox returns.
  const GdiObject<HBRUSH> band(CreateSolidBrush(BandColour));
  FillBand(dc, 0, 0, BoxBandWidth, ch - 37, band.get());
  if (state.icon) DrawIcon(dc, 11, 20, state.icon);
  EndPaint(state.box, &paint);
}

// ---- Window procedure -----------------------------------------------------

LRESULT CALLBACK BoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  // Stores lpCreateParams, RunMsgBox's BoxState, before any handler below needs it.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  BoxState* state = StateOf(box);
  // Messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, get default handling.
  if (!state) return DefWindowProcA(box, message, wParam, lParam);

  if (AutoPlayCancelMsg() != 0 && message == AutoPlayCancelMsg()) return 1;  // cancel AutoPlay
  switch (message) {
    case WM_CREATE:
      // Recorded here because CreateWindowExA has not returned yet; the timeout counts from the
      // window's creation.
      state->box = box;
      if (state->timeoutMs > 0) {
        state->timerStarted = SetTimer(box, TimeoutTimer, static_cast<UINT>(state->timeoutMs), nullptr) != 0;
      }
      // Only greys the menu item; the WM_SYSCOMMAND case below is what blocks the close.
      if (state->noClose) EnableMenuItem(GetSystemMenu(box, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // Only the text control's resize requests are recorded; FillAndSizeText reads them right
      // after sending EM_REQUESTRESIZE.
      if (header && header->hwndFrom == state->edit && header->code == EN_REQUESTRESIZE) {
        const RECT& wanted = reinterpret_cast<const REQRESIZE*>(lParam)->rc;
        state->requestedWidth = wanted.right - wanted.left;
        state->requestedHeight = wanted.bottom - wanted.top;
      }
      return 0;
    }
    case WM_COMMAND:
      // Buttons are created without ids, so the clicked one is found by its handle in
      // buttonWindows.
      if (HIWORD(wParam) == BN_CLICKED) {
        const auto at = std::find(state->buttonWindows.begin(), state->buttonWindows.end(),
                                  reinterpret_cast<HWND>(lParam));
        if (at != state->buttonWindows.end()) ChooseButton(*state, static_cast<int>(at - state->buttonWindows.begin()));
      }
      return 0;
    case WM_TIMER:
      if (wParam == TimeoutTimer) {
        // One-shot: the timer is killed before choosing, so it cannot fire again.
        KillTimer(box, TimeoutTimer);
        state->timerStarted = false;
        // The first button, whatever the default one is; 0 for a box without buttons.
        ChooseResult(*state, state->buttons.empty() ? 0 : state->buttons[0].result);
      }
      return 0;
    case WM_SYSCOMMAND:
      // The greyed Close item alone does not stop Alt+F4 everywhere.
      if ((wParam & 0xFFF0) == SC_CLOSE && state->noClose) return 0;
      break;
    case WM_CLOSE:
      CloseBox(*state);
      return 0;
    case WM_DESTROY:
      // Also covers a destruction that CloseBox did not start; the modal loop stops once destroyed
      // is set.
      ReleasePreviousWindow(*state);
      state->destroyed = true;
      return 0;
    case WM_PAINT:
      PaintBox(*state);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(box, message, wParam, lParam);
}

// ---- Building the box -----------------------------------------------------

bool RegisterBoxClass() {
  WNDCLASSA windowClass = {};
  windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  windowClass.lpfnWndProc = BoxProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  windowClass.lpszClassName = BoxClass;
  // An already registered class counts as success; RunMsgBox unregisters the class after each box.
  return RegisterClassA(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Plain format over the whole text first: a fresh control may start out bold.
void SetCharacterFormats(HWND edit, const PreparedText& prepared) {
  CHARFORMATA format = {};
  format.cbSize = sizeof format;
  // The mask covers the effects plus face, size and charset; with dwEffects 0 it clears bold,
  // italic, underline and strikeout.
  format.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_FACE | CFM_SIZE | CFM_CHARSET;
  format.dwEffects = 0;
  format.yHeight = fontSize * 20;  // twips
  format.bCharSet = static_cast<BYTE>(fontCharset);
  format.bPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
  lstrcpynA(format.szFaceName, fontFace.c_str(), LF_FACESIZE);
  // wParam 0 sets the control's default format; the select-all pass below applies the same format
  // to the text already set.
  SendMessageA(edit, EM_SETCHARFORMAT, 0, reinterpret_cast<LPARAM>(&format));
  SendMessageA(edit, EM_SETSEL, 0, -1);
  SendMessageA(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));

  CHARFORMATA bold = {};
  bold.cbSize = sizeof bold;
  // The mask also names italic, underline and strikeout, so those stay off in the runs while bold
  // is turned on.
  bold.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
  bold.dwEffects = CFE_BOLD;
  for (const BoldRun& run : prepared.boldRuns) {
    // Run offsets come straight from PrepareMessageText and count CR LF as two characters, as this
    // control does.
    CHARRANGE range = {run.start, run.end};
    SendMessageA(edit, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    SendMessageA(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&bold));
  }
  SendMessageA(edit, EM_SETSEL, 0, 0);
}

TextExtent MeasureWithBoxFont(const BoxState& state, const std::string& text) {
  HDC dc = GetDC(state.box);
  HGDIOBJ previous = SelectObject(dc, state.font.get());
  TEXTMETRICA metrics = {};
  GetTextMetricsA(dc, &metrics);
  // Line height comes from the font metrics, and the lambda measures each CR LF piece in pixels
  // with the same DC.
  const int lineHeight = BoxLineHeight(metrics.tmHeight, metrics.tmExternalLeading, fontFace);
  const TextExtent extent = MeasureBoxText(text, lineHeight, [dc](const std::string& piece) {
    SIZE size = {};
    GetTextExtentPoint32A(dc, piece.data(), static_cast<int>(piece.size()), &size);
    return static_cast<int>(size.cx);
  });
  SelectObject(dc, previous);
  ReleaseDC(state.box, dc);
  return extent;
}

// Fills the control and sizes it to the text; bold text is wider than measured, so
// the control widens until it no longer asks for more lines.
void FillAndSizeText(BoxState& state, const PreparedText& prepared) {
  SetWindowTextA(state.edit, prepared.text.c_str());
  SetCharacterFormats(state.edit, prepared);
  const TextExtent extent = MeasureWithBoxFont(state, prepared.text);
  // First fit from the plain measurement; without bold runs this size stands.
  ResizeWindow(state.edit, extent.width + 10, extent.height);
  if (prepared.boldRuns.empty()) return;

  int widest = 0;
  // Up to 21 tries, widening by 10 pixels each, e.g. width 300 goes 300, 310 … 500; it stops at
  // the first width where the control asks no more height than measured.
  for (int i = 0; i <= 20; ++i) {
    ResizeWindow(state.edit, extent.width + 10 * i, extent.height);
    // Cleared, so a try that gets no EN_REQUESTRESIZE reply counts as fitting.
    state.requestedWidth = state.requestedHeight = 0;
    SendMessageA(state.edit, EM_REQUESTRESIZE, 0, 0);
    if (state.requestedHeight <= extent.height) return;
    widest = std::max(widest, state.requestedWidth);
  }
  // No width fitted: uses the widest width the control asked for, at least the measured one, plus
  // 10.
  ResizeWindow(state.edit, std::max(widest, extent.width) + 10, extent.height);
}

void CreateButtons(BoxState& state, UINT style, int clientWidth, int clientHeight) {
  const int count = static_cast<int>(state.buttons.size());
  // The default index is wrapped to the count, so it names a created button whenever count > 0.
  const int defaultIndex = DefaultButtonIndex(style, count);
  for (int i = 0; i < count; ++i) {
    const BoxRect rect = ButtonRect(i, count, clientWidth, clientHeight);
    const DWORD look = (i == defaultIndex) ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    HWND button = CreateWindowExA(0, "Button", state.buttons[i].caption.c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_TABSTOP | look, rect.left, rect.top,
                                  rect.width, rect.height, state.box, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(state.font.get()), FALSE);
    SetWindowLongPtrA(button, GWLP_USERDATA, state.buttons[i].result);
    state.buttonWindows.push_back(button);
  }
  if (count > 0) {
    // Focus goes to the default button, so Enter chooses it through FilterKey.
    SetActiveWindow(state.box);
    SetFocus(state.buttonWindows[defaultIndex]);
  }
}

void PlaceBoxAndText(BoxState& state, const std::string& text) {
  BoxMetrics metrics;
  metrics.frameWidth = GetSystemMetrics(SM_CXFRAME);
  metrics.frameHeight = GetSystemMetrics(SM_CYFRAME);
  metrics.captionHeight = GetSystemMetrics(SM_CYCAPTION);
  // The text control's outer size, as left by FillAndSizeText, drives the box size.
  const int controlWidth = OuterWidth(state.edit), controlHeight = OuterHeight(state.edit);
  const int width = BoxWidthFor(metrics, controlWidth);
  const int height = BoxHeightFor(metrics, controlHeight);
  POINT corner = CenterInWorkArea(width, height);
  // In developer mode, a box whose text contains this phrase is moved 150 pixels right and down
  // from the centred place.
  if (DeveloperMode() && text.find("Do you want to store the new Entry in") != std::string::npos) {
    corner.x += 150;
    corner.y += 150;
  }
  SetWindowPos(state.box, nullptr, corner.x, corner.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);

  RECT client;
  GetClientRect(state.box, &client);
  // Placed against the client size after the box is sized, since the frame and caption take part
  // of the outer size.
  const BoxRect rect = TextControlRect(client.right, client.bottom, controlWidth, controlHeight);
  SetWindowPos(state.edit, nullptr, rect.left, rect.top, rect.width, rect.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Runs the box's loop: every message of the thread passes the key filter first.
// A quit message ends the box (result as it stands) and is posted again for the
// loop that owns it.
bool FilterKey(BoxState& state, const MSG& msg) {
  const int count = static_cast<int>(state.buttons.size());
  // Alt plus a character picks a button by its caption's second character; when none matches, the
  // message goes on to normal handling.
  if (msg.message == WM_SYSCHAR) {
    const int index = ButtonForAltChar(state.buttons, static_cast<char>(msg.wParam));
    if (index < 0) return false;
    ChooseButton(state, index);
    return true;
  }
  if (msg.message != WM_KEYDOWN) return false;

  // current is -1 when no button has focus, e.g. when focus is on the text control.
  const auto focused = std::find(state.buttonWindows.begin(), state.buttonWindows.end(), GetFocus());
  const int current = focused == state.buttonWindows.end() ? -1 : static_cast<int>(focused - state.buttonWindows.begin());
  switch (msg.wParam) {
    case VK_LEFT:
    case VK_UP:
    case VK_TAB:
    case VK_RIGHT:
    case VK_DOWN: {
      // Left and Up go back; Right, Down and Tab go forward, wrapping at the ends.
      const bool forward = msg.wParam != VK_LEFT && msg.wParam != VK_UP;
      const int next = NextButtonIndex(current, count, forward);
      if (next >= 0) SetFocus(state.buttonWindows[next]);
      return true;
    }
    case VK_RETURN:
      // Without a focused button, Enter is passed on unhandled.
      if (current < 0) return false;
      ChooseButton(state, current);
      return true;
    case VK_ESCAPE:
      return true;  // no way out but a button
    default:
      break;
  }
  // Every letter key is swallowed, matched or not; ChooseButton ignores -1.
  if (msg.wParam >= 'A' && msg.wParam <= 'Z') {
    ChooseButton(state, ButtonForLetterKey(state.buttons, static_cast<int>(msg.wParam)));
    return true;
  }
  return false;
}

void RunModalLoop(BoxState& state) {
  MSG msg;
  while (!state.destroyed) {
    // Reads every message of the thread, not just the box's, so other windows keep being served
    // while the box is open.
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    // 0 is WM_QUIT and -1 an error; either one closes the box with the result chosen so far.
    if (got == 0 || got == -1) {
      if (!state.destroyed) CloseBox(state);
      // The quit is posted again, so the loop that called into the box ends too.
      if (got == 0) PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (FilterKey(state, msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

}  // namespace

void SetMsgBoxFont(const std::string& faceName, int size, int charset) {
  fontFace = faceName;
  // 0 keeps the current size; face and charset are always replaced, for boxes opened after the
  // call.
  if (size != 0) fontSize = size;
  fontCharset = charset;
}

int RunMsgBox(HWND parent, const std::string& text, const std::string& caption,
              const std::string& buttons, UINT style, int timeoutMs) {
  // Loaded before the "RICHEDIT" control is created below.
  LoadRichEditLibrary();
  BoxState state;
  state.timeoutMs = timeoutMs;
  state.noClose = (style & BoxNoCloseBit) != 0;
  state.buttons = BoxButtons(buttons, style);
  state.icon = BoxIcon(style);
  state.previousActive = GetActiveWindow();
  // Disabling the active window makes the box modal to it; every exit path re-enables it through
  // ReleasePreviousWindow.
  if (state.previousActive) EnableWindow(state.previousActive, FALSE);

  state.font.reset(CreateBoxFont());
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (RegisterBoxClass()) {
    // Created off-screen at 10 x 10, then moved and sized by PlaceBoxAndText once the text is
    // measured; WM_CREATE fills state.box and starts the timer.
    CreateWindowExA(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, BoxClass, caption.c_str(),
                    WS_VISIBLE | WS_CAPTION | WS_SYSMENU, -100, -100, 10, 10, parent, nullptr,
                    instance, &state);
  }
  // No box, or one destroyed during creation: nothing is shown and 0 is returned.
  if (!state.box || state.destroyed) {
    ReleasePreviousWindow(state);
    if (state.box && IsWindow(state.box)) DestroyWindow(state.box);
    UnregisterClassA(BoxClass, instance);
    return 0;
  }

  const DWORD editStyle = WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_WANTRETURN |
                          ((style & BoxRightAlignBit) ? ES_RIGHT : 0);
  const DWORD editExStyle = (style & BoxRtlReadingBit) ? WS_EX_RTLREADING : 0;
  state.edit = CreateWindowExA(editExStyle, "RICHEDIT", "", editStyle, 86, 30, 100, 13, state.box,
                               nullptr, instance, nullptr);
  // Needed for the EN_REQUESTRESIZE notifications that FillAndSizeText relies on.
  SendMessageA(state.edit, EM_SETEVENTMASK, 0, ENM_REQUESTRESIZE);
  SendMessageA(state.edit, WM_SETFONT, reinterpret_cast<WPARAM>(state.font.get()), FALSE);
  SendMessageA(state.edit, EM_SETBKGNDCOLOR, 0, GetSysColor(COLOR_WINDOW));
  FillAndSizeText(state, PrepareMessageText(text));
  // The text control must be sized before the box, and the box before the buttons, which are
  // placed from its client size.
  PlaceBoxAndText(state, text);

  RECT client;
  GetClientRect(state.box, &client);
  CreateButtons(state, style, client.right, client.bottom);
  InvalidateRect(state.box, nullptr, TRUE);

  // Blocks until the box is destroyed or a quit message arrives.
  RunModalLoop(state);
  UnregisterClassA(BoxClass, instance);
  return state.result;
}

}  // namespace kv
