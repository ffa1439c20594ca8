// Window messages of the agent protocol: their numbers are fixed because they travel
// between separate processes (the plain agent, its X_ copy, controllers). No state.
// Used by request forwarding at start-up, the main window and the process helpers.
#pragma once

#include <cstdint>

namespace kv {

// WM_USER + 99: wParam is the stop countdown; the agent quits at the tick that finds it at 0.
constexpr unsigned int wm_ShutDown = 1123;
// WM_USER + 100: wParam is the controller's window handle, lParam its message number.
constexpr unsigned int wm_LocalMsg = 1124;
// WM_USER + 101: wParam is the request type, lParam its value.
constexpr unsigned int wm_AgentMsg = 1125;

// Request types of wm_AgentMsg that the agent's code names (the whole table is
// AnswerQueryWith's, update_cycle.h).
constexpr std::uint32_t QueryVersionOriginal = 4;
constexpr std::uint32_t QueryVersionNew = 5;
constexpr std::uint32_t QueryAgentState = 7;
constexpr std::uint32_t QueryQuitCountdown = 30;
constexpr std::uint32_t QueryCheckNow = 31;  // lParam 2: an interactive check
constexpr std::uint32_t QueryDownloadInfo = 32;

// Events posted to a registered controller: wParam the event, lParam its value.
constexpr unsigned int EventInfoDownload = 40;    // lParam: PhaseStart, PhaseEnd
constexpr unsigned int EventFileDownload = 41;    // the UPDATE or INFORM file; phases
constexpr unsigned int EventUpdateSetup = 42;     // the update setup's run; phases
constexpr unsigned int EventLoopEnded = 43;       // lParam 0: the agent is about to exit
constexpr unsigned int EventRoundRefused = 44;    // lParam: why the round failed (Refused...)
constexpr unsigned int EventWindowHandle = 50;    // lParam: the agent's window
constexpr unsigned int EventAgentMessage = 51;    // lParam: wm_AgentMsg
constexpr int PhaseStart = 1;
constexpr int PhaseEnd = 2;
// Values of EventRoundRefused: what an authenticity check refused.
constexpr int RefusedUpdateSigner = 1;   // the UPDATE file's signer is not pinned, or no signature
constexpr int RefusedInfoSignature = 2;  // the INFO file's signature is missing or does not hold
constexpr int RefusedSource = 3;         // an address that is not https, or a folder source

}  // namespace kv
