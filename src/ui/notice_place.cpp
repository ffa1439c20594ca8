/*
 * Turns a requested notice size into a usable one and centres it in the work area. UsableSide
 * clamps each side, and PlaceNotice positions the result.
 */
#include "ui/notice_place.h"

namespace kv {
namespace {

// For example, wanted 0 with 300 available becomes 360 and then 300. An available of zero or less
// leaves the side uncapped.
int UsableSide(int wanted, int available) {
  int side = wanted > 0 ? wanted : NoticeDefaultSide;
  if (side < NoticeSmallestSide) side = NoticeSmallestSide;
  if (available > 0 && side > available) side = available;
  return side;
}

}  // namespace

NoticeRect PlaceNotice(int width, int height, const NoticeRect& workArea) {
  NoticeRect placed;
  placed.width = UsableSide(width, workArea.width);
  placed.height = UsableSide(height, workArea.height);
  placed.left = workArea.left + (workArea.width - placed.width) / 2;
  placed.top = workArea.top + (workArea.height - placed.height) / 2;
  if (placed.left < workArea.left) placed.left = workArea.left;
  if (placed.top < workArea.top) placed.top = workArea.top;
  return placed;
}

}  // namespace kv
