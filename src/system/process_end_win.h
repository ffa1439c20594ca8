// Waiting for a program to end on a handle to its process, with a limit: used before
// an update replaces a product's files. No state. Used by the update round.
#pragma once

#include <windows.h>

#include <string>

namespace kv {

// Waits until the process now running path (quoted or not; also a bare file name) has
// ended, at most limitMs, dispatching this thread's messages meanwhile. The wait holds
// the process itself, so an id the system hands to another program meanwhile is never
// followed. True when no process of that path runs at the end.
bool WaitForProgramEnd(const std::string& path, DWORD limitMs);

}  // namespace kv
