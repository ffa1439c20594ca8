// The performance counter as the clock for random draws (text.h).
#include <windows.h>

#include "system/text.h"

namespace kv {

std::uint64_t ClockTicks() {
  LARGE_INTEGER count = {};
  QueryPerformanceCounter(&count);
  return static_cast<std::uint64_t>(count.QuadPart);
}

}  // namespace kv
