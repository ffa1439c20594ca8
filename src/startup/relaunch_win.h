// The plain agent's side of the relaunch: copy the running agent to "X_" plus its name,
// start that copy hidden with the switches meant for it, and give it time to open its
// window when requests are to follow. No state. Flow: DoRunStubWin -> CreateAndRun_X_Exe
// -> HandleParamOK.
#pragma once

namespace kv {

void CreateAndRun_X_Exe();

}  // namespace kv
