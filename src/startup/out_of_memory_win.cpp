#include "startup/out_of_memory_win.h"

#include <windows.h>

#include "package/exit_codes.h"

namespace kv {

void EndOutOfMemory() {
  // The system's own box: it needs no memory of ours.
  MessageBoxA(nullptr, "Out of memory", nullptr, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  ExitProcess(static_cast<UINT>(ExitOutOfMemory));
}

}  // namespace kv
