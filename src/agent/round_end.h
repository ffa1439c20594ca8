// How an update or notice round of the agent ended, and what that settles. No state.
// Used by the update cycle's shot and PerformAutoUpdate.
#pragma once

namespace kv {

// How an update or notice round ended.
enum class RoundEnd {
  Installed,  // the update setup ran and reported success
  Shown,      // the notice was shown or its address opened
  Declined,   // the user said No to a question of the round
  Failed,     // refused file, dropped or aborted download, product still running, failed setup
};
// The release counts as handled (its Stamp and the re-ask time recorded) only when the
// round ended with the user: a failed round is offered again at the next due shot, and
// its partial download resumed then.
bool RoundSettlesRelease(RoundEnd end);

}  // namespace kv
