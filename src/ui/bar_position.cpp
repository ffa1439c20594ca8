/*
 * Keeps a progress bar's range, position and last reported pixel column, so that a step is
 * reported only when the fill visibly moves.
 */
#include "ui/bar_position.h"

namespace kv {

std::int64_t FillPixel(const BarPosition& bar) {
  const std::int64_t range = bar.maximum - bar.minimum;
  if (range <= 0 || bar.width <= 0) return 0;
  // Example: range 0..200, position 50, width 392 gives 50*392/200 = 98; an empty range or zero
  // width gives 0.
  return (bar.position - bar.minimum) * bar.width / range;
}

void ResetBar(BarPosition& bar, std::int64_t maximum, std::int64_t position, std::int64_t step,
              std::int64_t width) {
  bar.minimum = 0;
  bar.maximum = maximum;
  bar.position = position;
  bar.step = step;
  bar.width = width;
  bar.shownPixel = FillPixel(bar);
}

bool StepBar(BarPosition& bar) {
  const std::int64_t range = bar.maximum - bar.minimum;
  bar.position += bar.step;
  if (bar.position > bar.maximum) {
    // Wraps like the control: maximum 100, step 30, position 90 becomes 120, then 120 % 100 = 20.
    bar.position = range > 0 ? (bar.position - bar.minimum) % range + bar.minimum : bar.minimum;
  }
  const std::int64_t pixel = FillPixel(bar);
  if (pixel == bar.shownPixel) return false;
  bar.shownPixel = pixel;
  return true;
}

}  // namespace kv
