// The agent's process-wide values: what it is doing (AgentState), the kind of check
// (CheckMode), the quit countdown, the timer count, the once-per-run probe and test
// mode. State: those values (the INFO keys' overrides live with the keys, update_info.h).
// Set by the main window's messages, the update cycle and the rounds; read by the
// controller queries, the downloads and the eligibility ladder.
#pragma once
#include <cstdint>
#include <string>

namespace kv {

// What the agent is doing; a controller reads it as a number (query 7).
enum class AgentActivity {
  Idle = 0,
  Probing = 1,       // downloading the INFO file
  Downloading = 2,   // downloading an UPDATE or INFORM file
  RunningSetup = 3,  // running the update setup
};
void SetAgentState(AgentActivity activity);
AgentActivity AgentState();

// The kind of check the cycle runs; a controller's query 31 with value 2 requests one.
enum class CheckKind {
  Scheduled = 0,
  Interactive = 1,           // in progress: no questions before download or install
  InteractiveRequested = 2,  // taken at the next tick
};
void SetCheckMode(CheckKind kind);
CheckKind CheckMode();

// Ticks left before the agent quits; -1 (the start value) means never.
void SetQuitCountdown(std::int64_t ticks);
std::int64_t QuitCountdown();

// Counts the agent's timer ticks (starts at -3); probes are considered from 1 on.
void SetAutoUpdateTimerCount(std::int64_t count);
std::int64_t AutoUpdateTimerCount();

// Cleared once a once-per-run probe has been taken.
void SetShotAllowed(bool allowed);
bool ShotAllowed();

// Test mode as last read from the registry, and the location that then replaces the
// INFO location and DownloadURL_UPDATE. Off and empty until set.
void SetTestMode(bool on, const std::string& url);
bool TestMode();
std::string TestModeURL();

}  // namespace kv
