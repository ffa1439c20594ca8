// The job of a setup stub or a web stub: what the main window's first timer tick
// does. State: whether the job is running. Flow: main window tick -> SetupJob ->
// SetupRun (a setup file) or WebSetupPath (a web stub) -> clean-up -> quit.
#pragma once

namespace kv {

// The whole job; runs once, in the main window's first timer tick.
void SetupJob();
// True while SetupJob or a SetupRun (also an update's) runs: the main window then
// leaves the temporary folder to it.
bool SetupJobRunning();

}  // namespace kv
