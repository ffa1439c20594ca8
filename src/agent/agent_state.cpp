/*
 * Keeps the agent's process-wide values in file-local variables behind setters and getters that
 * store and return them with no checks or locking. Each getter returns what the last setter
 * stored, or the start value: Idle, Scheduled, countdown -1, timer count -3, probes allowed, and
 * test mode off with an empty URL.
 */
#include "agent/agent_state.h"

namespace kv {
namespace {
AgentActivity agentState = AgentActivity::Idle;
CheckKind checkMode = CheckKind::Scheduled;
std::int64_t quitCountdown = -1;
std::int64_t autoUpdateTimerCount = -3;
bool shotAllowed = true;
bool testMode = false;
std::string testModeURL;
}  // namespace

void SetAgentState(AgentActivity activity) { agentState = activity; }
AgentActivity AgentState() { return agentState; }
void SetCheckMode(CheckKind kind) { checkMode = kind; }
CheckKind CheckMode() { return checkMode; }
void SetQuitCountdown(std::int64_t ticks) { quitCountdown = ticks; }
std::int64_t QuitCountdown() { return quitCountdown; }
void SetAutoUpdateTimerCount(std::int64_t count) { autoUpdateTimerCount = count; }
std::int64_t AutoUpdateTimerCount() { return autoUpdateTimerCount; }
void SetShotAllowed(bool allowed) { shotAllowed = allowed; }
bool ShotAllowed() { return shotAllowed; }

// Both values are replaced together, so a call with on false also clears an earlier URL unless it
// is passed again.
void SetTestMode(bool on, const std::string& url) {
  testMode = on;
  testModeURL = url;
}
bool TestMode() { return testMode; }
std::string TestModeURL() { return testModeURL; }

}  // namespace kv
