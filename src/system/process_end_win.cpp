#include "system/process_end_win.h"

#include "system/handles_win.h"
#include "system/process_win.h"
#include "system/text.h"
#include "system/utils_win.h"

namespace kv {
namespace {

constexpr DWORD PollStepMs = 250;

}  // namespace

bool WaitForProgramEnd(const std::string& path, DWORD limitMs) {
  const std::string prepared = UnquoteTrimmed(path, false);
  const DWORD pid = FindProcessId(prepared, false);
  if (pid == 0) return true;
  const UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD waited = GetTickCount() - start;
    if (waited >= limitMs) break;
    const DWORD step = limitMs - waited < PollStepMs ? limitMs - waited : PollStepMs;
    if (!process) {
      // No handle (no access to that process): look for it by its path instead.
      WaitPumping(step, 0);
      if (!IsProcessRunning(prepared)) break;
      continue;
    }
    HANDLE handle = process.get();
    const DWORD woke = MsgWaitForMultipleObjects(1, &handle, FALSE, step, QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) break;
    // A quit message stays queued for the loop that owns it: sleep instead of spinning.
    if (PumpMessages(0)) Sleep(step);
  }
  return !IsProcessRunning(prepared);
}

}  // namespace kv
