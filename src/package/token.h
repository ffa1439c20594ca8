// Scrambled tokens of the package descriptor and the INFORM file: the stub's decoder
// and the builder's encoder, which share the character offset. No process-wide state.
// Used by the web stub's and the agent's token checks and by kavrin-pack.
#pragma once

#include <string>

namespace kv {

// Each character of a scrambled token is a hex digit raised by this offset.
constexpr unsigned char TokenCharOffset = 17;

// Decodes a scrambled token; false (decoded untouched) when it does not decode.
bool DecodeToken(const std::string& scrambled, std::string& decoded);
// The decoded token, or the decimal text of a random number below 99999 when the
// text does not decode. Compare tokens with SameToken, never through this text.
std::string Descramble(const std::string& scrambled);
// True only when both decode and the decoded tokens are equal.
bool SameToken(const std::string& scrambledA, const std::string& scrambledB);

// Encodes token with random padding (0..7 bytes before, 1..8 after) and random
// framing bytes; DecodeToken of the result gives token back.
std::string ScrambleToken(const std::string& token);
// The same with the padding and framing given (tests): padBefore 0..255, padAfter
// 1..255, pad bytes taken from padding (cycled; zeros when empty).
std::string ScrambleTokenWith(const std::string& token, unsigned padBefore, unsigned padAfter,
                              unsigned char first, unsigned char last,
                              const std::string& padding);

}  // namespace kv
