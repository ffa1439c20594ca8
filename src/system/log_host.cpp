#include <cstdio>

#include "system/log.h"

namespace kv {

// The host tools keep no log file: lines go to standard error when enabled.
std::string GetLogFileName() { return ""; }

void WriteLog(const std::string& text) {
  if (LogEnabled()) std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace kv
