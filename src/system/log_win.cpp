/*
 * Writes log lines on Windows: the file name is worked out from ExePath on the first call and
 * kept, and each enabled line is stamped with local time, locale separators and the thread id.
 */
#include <windows.h>

#include "system/files_win.h"
#include "system/log.h"
#include "system/utils_win.h"

namespace kv {

std::string GetLogFileName() {
  static std::string logFileName;
  if (logFileName.empty()) logFileName = LogFileNameFor(ExePath());
  return logFileName;
}

void WriteLog(const std::string& text) {
  if (!LogEnabled()) return;
  std::string line = FormatLogLine(LocalNow(), LocaleDateSeparator(), LocaleTimeSeparator(),
                                   GetCurrentThreadId(), LogMarker(), text);
  AppendToFile(GetLogFileName(), line + "\r\n");  // a lost line is not reported
}

}  // namespace kv
