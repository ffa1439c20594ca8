/*
 * Checks the logging helpers: how a log file name is derived from an executable path, the layout
 * of one log line, and the process-wide enabled flag and marker.
 */
#include "system/log.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(LogFileName, Rules) {
  struct Case {
    const char* exe;
    const char* log;
  } cases[] = {
      {"C:\\Prog\\Agent.exe", "C:\\Prog\\X_Agent.log"},
      {"C:\\Prog\\X_Agent.exe", "C:\\Prog\\X_Agent.log"},
      {"C:\\Prog\\x_agent.exe", "C:\\Prog\\X_x_agent.log"},  // the prefix test is case-sensitive
      {"C:\\Prog\\Agent", "C:\\Prog\\X_Agent.log"},
      {"C:\\Prog.d\\Agent", "C:\\Prog.d\\X_Agent.log"},
      {"C:\\Prog\\My.Agent.exe", "C:\\Prog\\X_My.Agent.log"},
  };
  // "X_" is put before the file name unless that name already starts with exactly "X_", and only
  // the file part's extension is replaced by ".log", so a dot in the directory name is untouched.
  for (const Case& c : cases) EXPECT_EQ(LogFileNameFor(c.exe), c.log) << c.exe;
}

TEST(LogLine, Format) {
  DateTime when;
  when.year = 2009, when.month = 12, when.day = 14;
  when.hour = 17, when.minute = 5, when.second = 31;
  EXPECT_EQ(FormatLogLine(when, "/", ":", 1234, "   ", "DoRunStubWin() --- Start"),
            "14/12/09 17:05:31  1234   DoRunStubWin() --- Start");
  EXPECT_EQ(FormatLogLine(when, ".", ":", 1234, " X ", ""), "14.12.09 17:05:31  1234 X ");
  // The process id follows one space, right-aligned in five columns: 1234 gets two spaces before
  // it, while 123456 is wider and gets only the one.
  EXPECT_EQ(FormatLogLine(when, "/", ":", 123456, "   ", "t"), "14/12/09 17:05:31 123456   t");
}

TEST(LogState, DisabledUntilEnabledAndMarkerChangeable) {
  // Logging starts disabled; the marker is set back to "   " at the end because the state is
  // shared with other tests.
  EXPECT_FALSE(LogEnabled());
  EXPECT_EQ(LogMarker(), "   ");
  SetLogMarker(" X ");
  EXPECT_EQ(LogMarker(), " X ");
  SetLogMarker("   ");
}

}  // namespace
}  // namespace kv
