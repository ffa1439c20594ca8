// Progress bar positions: the bar is told exactly when its fill's end moves, and
// steps past the maximum wrap as a progress control's do.
#include "ui/bar_position.h"

#include <gtest/gtest.h>

#include <set>

namespace kv {
namespace {

TEST(StepBar, TellsTheBarExactlyWhenTheFillMoves) {
  struct Case { std::int64_t files, width, step; };
  const Case cases[] = {{2001, 300, 1}, {100, 300, 1}, {1, 300, 1}, {7, 3, 2}, {300, 300, 1}};
  for (const Case& c : cases) {
    BarPosition bar;
    ResetBar(bar, c.files, 0, c.step, c.width);
    std::int64_t told = 0, lastPixel = FillPixel(bar);
    for (std::int64_t i = 0; i < c.files / c.step; ++i) {
      const std::int64_t before = FillPixel(bar);
      const bool tell = StepBar(bar);
      EXPECT_EQ(tell, FillPixel(bar) != before) << c.files << " step " << i;
      if (tell) ++told, lastPixel = FillPixel(bar);
    }
    // The last step always shows: the fill reaches the bar's end when every file is there.
    if (c.files % c.step == 0) {
      EXPECT_EQ(bar.position, c.files);
      EXPECT_EQ(lastPixel, c.width);
    }
    EXPECT_LE(told, c.width) << c.files;
  }
}

TEST(StepBar, WrapsPastTheMaximumAndHandlesEmptyRanges) {
  BarPosition bar;
  ResetBar(bar, 5, 4, 2, 50);
  EXPECT_TRUE(StepBar(bar));  // 6 > 5: starts over at 1
  EXPECT_EQ(bar.position, 1);
  ResetBar(bar, 0, 0, 1, 300);  // the range the extraction starts with
  EXPECT_FALSE(StepBar(bar));
  EXPECT_EQ(bar.position, 0);
  ResetBar(bar, 10, 0, 1, 0);  // a bar without width never needs telling
  EXPECT_FALSE(StepBar(bar));
}

}  // namespace
}  // namespace kv
