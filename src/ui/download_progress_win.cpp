/*
 * Hands the progress callback to the main window: kind 0 resets both bars, kind 1 steps them, and
 * any other kind does nothing.
 */
#include "ui/download_progress_win.h"

#include "ui/main_window_win.h"

namespace kv {

void DownloadProgress(int kind, std::int64_t min, std::int64_t max, std::int64_t position,
                      std::int64_t step, const std::string& text) {
  if (kind == 0) {
    ResetProgressBars(max, position, step);
  } else if (kind == 1) {
    StepProgressBars();
  }
}

}  // namespace kv
