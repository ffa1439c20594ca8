// Comparing file names the way the file system does: full path, 8.3 aliases turned
// into long names, case ignored. No state. Used where a name from outside must not
// reach a file the program protects (its own file, the ORIGINAL file, the agent).
#pragma once

#include <string>

namespace kv {

// path as the system resolves it: full, with the long form of every part that exists
// (a trailing dot or blank is dropped as the system drops it). "" when it cannot be
// resolved.
std::string ResolvedPath(const std::string& path);

// True when both names resolve to the same path (case ignored).
bool SameResolvedPath(const std::string& first, const std::string& second);

}  // namespace kv
