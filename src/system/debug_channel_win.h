// Win32 side of the debug channel: forwards each piece to a top-level window of
// class ".KDebug." through a global atom and a synchronous send of the
// registered message ".K_DebugMsg.". State: the message id, the level, a lock.
#pragma once
#include <cstdint>

namespace kv {

// Creates the lock, registers the message and binds the sink. Call once, first.
void InitDebugChannel();
// First parameter of every forwarded message; the entry sets 2.
void SetDebugLevel(std::uint16_t level);

}  // namespace kv
