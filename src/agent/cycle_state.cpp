/*
 * Keeps the cycle values in file-local variables behind setters and getters that store and return
 * them unchanged; the start values are countdown -1, timer count -3, check mode 0, and test mode
 * off with an empty URL.
 */
#include "agent/cycle_state.h"

namespace kv {
namespace {
std::int64_t quitCountdown = -1;
std::int64_t autoUpdateTimerCount = -3;
int checkMode = 0;
bool testMode = false;
std::string testModeURL;
}  // namespace

void SetQuitCountdown(std::int64_t ticks) { quitCountdown = ticks; }
std::int64_t QuitCountdown() { return quitCountdown; }
void SetAutoUpdateTimerCount(std::int64_t count) { autoUpdateTimerCount = count; }
std::int64_t AutoUpdateTimerCount() { return autoUpdateTimerCount; }
void SetCheckMode(int mode) { checkMode = mode; }
int CheckMode() { return checkMode; }

void SetTestMode(bool on, const std::string& url) {
  testMode = on;
  testModeURL = url;
}
bool TestMode() { return testMode; }
std::string TestModeURL() { return testModeURL; }

}  // namespace kv
