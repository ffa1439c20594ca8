#include "agent/cycle_state.h"

namespace kv {
namespace {
std::int64_t quitCountdown = -1;
std::int64_t autoUpdateTimerCount = -3;
}  // namespace

void SetQuitCountdown(std::int64_t ticks) { quitCountdown = ticks; }
std::int64_t QuitCountdown() { return quitCountdown; }
void SetAutoUpdateTimerCount(std::int64_t count) { autoUpdateTimerCount = count; }
std::int64_t AutoUpdateTimerCount() { return autoUpdateTimerCount; }

}  // namespace kv
