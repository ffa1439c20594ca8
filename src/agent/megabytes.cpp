#include "agent/megabytes.h"

#include <cstdio>

namespace kv {

std::string FormatMegabytes(double bytes) {
  const double megabytes = bytes > 0 ? bytes / 1048576.0 : 0.0;
  const int decimals = megabytes > 10 ? 1 : (megabytes < 1 ? 3 : 2);
  char text[64];
  // The "C" locale of a fresh process: "." and no grouping whatever the user's settings.
  std::snprintf(text, sizeof text, "%.*f", decimals, megabytes);
  return text;
}

}  // namespace kv
