// Where the notice window goes: the size the INFO file asks for (AutoInformW/H), made
// usable and centred in the screen's work area. No state. Used by the notice window.
#pragma once

namespace kv {

constexpr int NoticeDefaultSide = 360;  // the INFO file's default width and height
constexpr int NoticeSmallestSide = 160; // room for the text and the button

struct NoticeRect {
  int left = 0, top = 0, width = 0, height = 0;
};

// A side of zero or less takes the default; every side is at least the smallest one
// and at most the work area's; the window is centred in the work area.
NoticeRect PlaceNotice(int width, int height, const NoticeRect& workArea);

}  // namespace kv
