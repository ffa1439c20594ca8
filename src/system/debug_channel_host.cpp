/*
 * Supplies the process id for the trace prefix, from POSIX getpid.
 */
#include <unistd.h>

#include "system/debug_channel.h"

namespace kv {

std::string ProcessIdText() { return std::to_string(static_cast<long>(getpid())); }

}  // namespace kv
