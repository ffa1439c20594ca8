// Replacing a file's contents in one step: the new text goes to a fresh file beside it,
// which then takes the old one's place. A full disk or a crash leaves the old file
// whole, never half of the new one. No state. Used for the agent's INFO and ORIGINAL
// files.
#pragma once

#include <string>

namespace kv {

// The name of the fresh file beside path (unique to this process and thread).
std::string ReplacementNameFor(const std::string& path);

// Writes data to the fresh file and moves it over path; false (path unchanged, the
// fresh file gone) when any step fails.
bool ReplaceFileContents(const std::string& path, const std::string& data);

// Puts the fresh file at its place; on failure it is deleted and path stays as it was.
bool MoveReplacementIntoPlace(const std::string& replacement, const std::string& path);

}  // namespace kv
