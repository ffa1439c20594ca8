// The end of a process that ran out of memory: a plain system box and exit code 207
// instead of a crash. No state. Used where exceptions must stop: the entry and the
// main window's procedure (an exception may not unwind through the system's frames).
#pragma once

namespace kv {

[[noreturn]] void EndOutOfMemory();

}  // namespace kv
