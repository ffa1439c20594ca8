// Values of the agent's update cycle that the main window and the controller
// protocol set: the quit countdown, the timer count, the interactive check and test
// mode. State: those values. Used by the main window (wm_ShutDown, "/SleepX="), the
// update cycle, the downloads and the eligibility ladder.
#pragma once
#include <cstdint>
#include <string>

namespace kv {

// Ticks left before the agent quits; -1 (the start value) means never.
void SetQuitCountdown(std::int64_t ticks);
std::int64_t QuitCountdown();

// Counts the agent's timer ticks (starts at -3); probes are considered from 1 on.
void SetAutoUpdateTimerCount(std::int64_t count);
std::int64_t AutoUpdateTimerCount();

// 0 scheduled operation, 2 interactive check requested, 1 interactive check in progress.
void SetCheckMode(int mode);
int CheckMode();

// Test mode as last read from the registry, and the location that then replaces the
// INFO location and DownloadURL_UPDATE. Off and empty until set.
void SetTestMode(bool on, const std::string& url);
bool TestMode();
std::string TestModeURL();

}  // namespace kv
