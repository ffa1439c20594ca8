// Folders no other process can have prepared: a name with random characters from
// the system's generator, created new (an existing folder is never reused or
// emptied: another name is chosen) and, when this process runs elevated, with a
// DACL that lets only SYSTEM and Administrators write. No state. Used by the setup
// run's temporary folders, the web stub's download and the self-removal.
#pragma once

#include <string>

namespace kv {

// count characters from the system's random generator (A-Z, 0-9); "" when the
// generator fails.
std::string RandomNameCharacters(int count);

// Whether this process runs with an elevated (full administrator) token.
bool RunsElevated();

// parent (with or without trailing backslash) + prefix + 8 random characters,
// created new; "" when no new folder could be made.
std::string CreatePrivateFolder(const std::string& parent, const std::string& prefix);

}  // namespace kv
