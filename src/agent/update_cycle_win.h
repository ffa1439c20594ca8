// The agent's update cycle on its one-second timer: the schedule, the probe question,
// the shot (INFO download, eligibility, update or notice), the interactive check's
// reports, test mode from the registry, the restart after an update and the answers to
// controller queries. State: the test-mode read time (the rest lives in agent_state.h
// and update_cycle.h). Flow: main window timer -> AutoUpdateTimerTick -> PerformShot.
#pragma once

#include <cstdint>

namespace kv {

// One tick of the cycle; the main window calls it for every timer message of an agent.
void AutoUpdateTimerTick();
// Re-reads test mode from the registry when forced or after 30 quiet seconds; the
// current TestMode.
bool RefreshTestMode(bool force);
// 0 no shot, 1 a shot is due, 2 the once-per-run shot; clears ShotRequested.
int GetShotTimeStatus();
// The probe question; a No (or a closed box) sets status to 0.
void ConfirmShot(int& status);
// Downloads the INFO file, records the probe time, runs the ladder and, for an eligible
// release, the notice or the update (and the restart after it).
void PerformShot();
// The INFO download alone: no time stamp, no decision.
bool JustDownloadInfoFile();
// Starts the plain agent again (quoted path, " /_ZZ=99 /WAIT=10 /TRANSIENT=" and the
// overrides) and ends this agent, unless the quit countdown runs.
void ReStartAutoUpdateExe();
// A controller query of wm_AgentMsg: type and 32-bit value; the 32-bit result.
std::int32_t AnswerControllerQuery(std::uint32_t type, std::int32_t value);

}  // namespace kv
