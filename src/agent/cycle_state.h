// Values of the agent's update cycle that the main window and the controller
// protocol set: the quit countdown and the timer count. State: both values.
// Used by the main window (wm_ShutDown, "/SleepX=") and the update cycle.
#pragma once
#include <cstdint>

namespace kv {

// Ticks left before the agent quits; -1 (the start value) means never.
void SetQuitCountdown(std::int64_t ticks);
std::int64_t QuitCountdown();

// Counts the agent's timer ticks (starts at -3); probes are considered from 1 on.
void SetAutoUpdateTimerCount(std::int64_t count);
std::int64_t AutoUpdateTimerCount();

}  // namespace kv
