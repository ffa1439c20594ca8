// Host stand-in for the performance counter: the standard high-resolution clock.
#include <chrono>

#include "system/text.h"

namespace kv {

std::uint64_t ClockTicks() {
  return static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
}

}  // namespace kv
