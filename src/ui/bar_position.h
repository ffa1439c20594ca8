// Where a progress bar stands and which pixel column its fill reaches, so that the
// bar is told about a step only when the fill visibly moves (under Wine every
// redraw is a round trip to the server). No process-wide state. Used by the main
// window's bars during extraction and downloads.
#pragma once

#include <cstdint>

namespace kv {

struct BarPosition {
  std::int64_t minimum = 0, maximum = 100, position = 0, step = 10;
  std::int64_t width = 0;       // the bar's width in pixels
  std::int64_t shownPixel = -1; // the fill's end when the bar was last told
};

// The fill's end in pixels for the bar's position.
std::int64_t FillPixel(const BarPosition& bar);
// Sets range, position and step; the bar is to be told (the fill is marked shown).
void ResetBar(BarPosition& bar, std::int64_t maximum, std::int64_t position, std::int64_t step,
              std::int64_t width);
// One step, wrapping past the maximum to the start as a progress control does;
// true when the fill's end moved, so the bar needs the new position.
bool StepBar(BarPosition& bar);

}  // namespace kv
