// The execution level in the stub's application manifest: requireAdministrator (the
// stub as built), highestAvailable or asInvoker, rewritten in place in an executable's
// image so that nothing else moves. No state. Used by kavrin-pack (the level a vendor
// chose for a setup, and inspect) and by the stub when it builds an agent (asInvoker).
#pragma once

#include <string>

namespace kv {

enum class ExecutionLevel { RequireAdministrator, HighestAvailable, AsInvoker };

// The manifest's own spelling: "requireAdministrator", "highestAvailable", "asInvoker".
const char* ExecutionLevelName(ExecutionLevel level);
// A name as above, case ignored; false for anything else.
bool ParseExecutionLevel(const std::string& text, ExecutionLevel& level);

// The level in the image's manifest; false when the image holds no level field of
// the stub's manifest (only the first one counts).
bool ReadExecutionLevel(const std::string& image, ExecutionLevel& level);
// Rewrites the level field in place (the field keeps its length, padded with blanks
// between the attributes); false, image unchanged, when there is no field.
bool WriteExecutionLevel(std::string& image, ExecutionLevel level);

}  // namespace kv
