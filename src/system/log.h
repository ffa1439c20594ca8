// The diagnostic log: one time-stamped line per event, appended to "X_" plus the
// executable's base name plus ".log" beside the executable. Written only by an
// agent whose package asks for it. State: enabled flag, line marker, file name.
// Used by every flow for its narrative lines ("DoRunStubWin() --- Start").
#pragma once
#include <string>

#include "system/text.h"

namespace kv {

// Set once by start-up; while false, WriteLog touches no file.
void SetLogEnabled(bool enabled);
bool LogEnabled();

// Inserted between the thread id and the text; three spaces until changed.
void SetLogMarker(const std::string& marker);
std::string LogMarker();

// The log file of an executable: its folder, "X_" unless the name already begins
// with it (case-sensitive), the name with its extension replaced by ".log".
std::string LogFileNameFor(const std::string& exePath);

// One line without the CR LF: "dd/mm/yy HH:NN:SS", a space, the thread id
// right-aligned to 5, the marker, the text.
std::string FormatLogLine(const DateTime& when, const std::string& dateSeparator,
                          const std::string& timeSeparator, unsigned long threadId,
                          const std::string& marker, const std::string& text);

// Platform side: appends one line when enabled; never fails visibly.
void WriteLog(const std::string& text);
// Platform side: the log file's full path, fixed on first use.
std::string GetLogFileName();

}  // namespace kv
