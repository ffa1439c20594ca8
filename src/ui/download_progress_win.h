// The progress callback of every long operation (extraction, downloads): it drives
// the main window's main bar and activity bar. State: none beyond the bars' own.
// Used by the extraction and the setup run, and by the downloads.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

// kind 0 resets the display to the range min..max, position and step; kind 1
// advances it by one step. text is the current progress text (not shown).
using ProgressCallback = void (*)(int kind, std::int64_t min, std::int64_t max,
                                  std::int64_t position, std::int64_t step,
                                  const std::string& text);

void DownloadProgress(int kind, std::int64_t min, std::int64_t max, std::int64_t position,
                      std::int64_t step, const std::string& text);

}  // namespace kv
