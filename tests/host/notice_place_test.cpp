// The notice window's size and place from AutoInformW/H and the work area.
#include "ui/notice_place.h"

#include <gtest/gtest.h>

#include <climits>

namespace kv {
namespace {

TEST(NoticePlace, SizesFromTheInfoFileAreMadeUsable) {
  // Worked case: 400 by 300 in this area gives left (1024 - 400) / 2 = 312 and top 30 + (738 -
  // 300) / 2 = 249.
  const NoticeRect area{0, 30, 1024, 738};  // a task bar above
  struct Case {
    const char* name;
    int width, height;
    NoticeRect placed;
  } cases[] = {
      {"as asked, centred", 400, 300, {312, 249, 400, 300}},
      {"zero takes the default", 0, 0, {332, 219, 360, 360}},
      {"negative takes the default", -500, INT_MIN, {332, 219, 360, 360}},
      {"too small grows to the smallest", 10, 1, {432, 319, 160, 160}},
      {"huge shrinks to the work area", 100000, INT_MAX, {0, 30, 1024, 738}},
      {"one side too large", 2000, 200, {0, 299, 1024, 200}},
  };
  // Non-positive sides take 360, sides under 160 grow to 160, sides larger than the area shrink to
  // it, each side on its own, and the result is centred; INT_MIN and INT_MAX check that these
  // limits do not overflow.
  for (const Case& c : cases) {
    const NoticeRect got = PlaceNotice(c.width, c.height, area);
    EXPECT_EQ(got.left, c.placed.left) << c.name;
    EXPECT_EQ(got.top, c.placed.top) << c.name;
    EXPECT_EQ(got.width, c.placed.width) << c.name;
    EXPECT_EQ(got.height, c.placed.height) << c.name;
  }
}

// When the area is smaller than even the smallest allowed side, the area's size wins and the
// window sits at the area's corner.
TEST(NoticePlace, WorkAreaSmallerThanTheSmallestSideWins) {
  const NoticeRect got = PlaceNotice(360, 360, NoticeRect{10, 20, 100, 90});
  EXPECT_EQ(got.width, 100);
  EXPECT_EQ(got.height, 90);
  EXPECT_EQ(got.left, 10);
  EXPECT_EQ(got.top, 20);
}

}  // namespace
}  // namespace kv
