/*
 * Holds the log's enabled flag and line marker for the platform sides, and builds the log file
 * name and each line's text from values the caller passes, so neither helper reads the clock or
 * the system itself.
 */
#include "system/log.h"

namespace kv {
namespace {

bool logEnabled = false;
std::string logMarker = "   ";

}  // namespace

void SetLogEnabled(bool enabled) { logEnabled = enabled; }
bool LogEnabled() { return logEnabled; }
void SetLogMarker(const std::string& marker) { logMarker = marker; }
std::string LogMarker() { return logMarker; }

std::string LogFileNameFor(const std::string& exePath) {
  std::size_t slash = exePath.find_last_of("\\/");
  std::string folder = slash == std::string::npos ? "" : exePath.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? exePath : exePath.substr(slash + 1);
  // "C:\App\setup.exe" gives "C:\App\X_setup.log"; "X_setup.exe" keeps its name and gives
  // "X_setup.log".
  if (name.compare(0, 2, "X_") != 0) name = "X_" + name;
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return folder + name + ".log";
}

std::string FormatLogLine(const DateTime& when, const std::string& dateSeparator,
                          const std::string& timeSeparator, unsigned long threadId,
                          const std::string& marker, const std::string& text) {
  return LogTimeText(when, dateSeparator, timeSeparator) + " " +
         PadLeft(std::to_string(threadId), 5, ' ') + marker + text;
}

}  // namespace kv
