/*
 * Turns the shortcut calls into one marked-up box. ShowMessageBox folds the owner code, the
 * charset and fixed task-modal, foreground and topmost bits into the style, then shows the box
 * through RunMsgBox. The four shortcuts fill an empty caption from StandardCaptions (0 error, 1
 * attention, 2 both questions) and empty buttons from StandardButtons, and each picks its icon and
 * button set.
 */
#include "ui/message_boxes_win.h"

#include "system/text.h"
#include "system/utils_win.h"
#include "ui/msgbox_win.h"

namespace kv {
namespace {

// The box itself: the stub's own marked-up box.
int ShowBoxWindow(HWND owner, const std::string& text, const std::string& caption,
                  DWORD timeoutMs, UINT style, const std::string& buttons) {
  return RunMsgBox(owner, text, caption, buttons, style, static_cast<int>(timeoutMs));
}

}  // namespace

int ShowMessageBox(BoxOwner owner, const std::string& text, const std::string& caption,
                   const std::string& buttons, int charset, UINT style, DWORD timeoutMs) {
  const UINT_PTR ownerValue = reinterpret_cast<UINT_PTR>(owner);
  std::string boxText = text;
  // Right-to-left charsets get right-aligned text and right-to-left reading order, which
  // msgbox_win turns into edit-control styles.
  if (charset == 177 || charset == 178) style |= MB_RIGHT | MB_RTLREADING;  // Hebrew, Arabic
  if (ownerValue == 0) boxText = MessageWithHeading(text, caption);
  // Code 2 sets the private style bit that greys the box's Close item and blocks Alt+F4.
  if (ownerValue == 2) style |= MB_KV_NOCLOSE;
  // Codes 0, 1 and 2 are all below 3, so each is replaced by the active window once its own effect
  // has been applied.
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
  // True only for IDYES; on timeout the box picks its first button, which is Yes here, and a box
  // that could not open returns 0, i.e. false.
  return ShowMessageBox(owner, text, CaptionOr(caption, 2), ButtonsOr(buttons), charset,
                        MB_ICONQUESTION | MB_YESNO, timeoutMs) == IDYES;
}

bool AskOkCancel(BoxOwner owner, const std::string& text, const std::string& caption,
                 const std::string& buttons, int charset) {
  return ShowMessageBox(owner, text, CaptionOr(caption, 2), ButtonsOr(buttons), charset,
                        MB_ICONQUESTION | MB_OKCANCEL, 0) == IDOK;
}

}  // namespace kv
