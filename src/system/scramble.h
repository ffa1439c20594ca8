// Scrambled texts: "Scrambled=01", one seed character, then the payload with
// each byte xor-ed by a position- and seed-dependent key (its own inverse).
// No state. Used by the agent for update notices delivered in scrambled form.
#pragma once

#include <string>

namespace kv {

extern const char ScrambleMarker[];  // "Scrambled=01"

// scramble true: the scrambled form of a plain text, with a seed from "!" to "z"
// drawn from a generator seeded by the clock; a text already carrying the marker
// comes back unchanged. scramble false: the plain text of a scrambled one; any
// other text unchanged. Binary-safe (NUL and high bytes pass through).
std::string ScrambleText(const std::string& text, bool scramble);

// The scrambled form of a plain text with the given seed character.
std::string ScrambleWithSeed(const std::string& text, unsigned char seed);

}  // namespace kv
