// The end of a process that ran out of memory: a plain system box and exit code 207
// instead of a crash. No state. Used by the stub's allocation functions
// (allocation_win.cpp) wherever an allocation fails.
#pragma once

namespace kv {

[[noreturn]] void EndOutOfMemory();

}  // namespace kv
