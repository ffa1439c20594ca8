#include "system/scramble.h"

#include "system/text.h"

namespace kv {

const char ScrambleMarker[] = "Scrambled=01";

namespace {

constexpr std::size_t MarkerLength = sizeof(ScrambleMarker) - 1;

// Byte i (1-based) is xor-ed with (i + s) mod 256 for odd i, (i - s) mod 256 for even i.
std::string TransformPayload(const std::string& payload, unsigned char seed) {
  std::string out = payload;
  for (std::size_t index = 0; index < out.size(); ++index) {
    const std::size_t position = index + 1;
    const unsigned key = (position % 2 == 1) ? static_cast<unsigned>(position + seed)
                                              : static_cast<unsigned>(position + 256 - seed);
    out[index] = static_cast<char>(static_cast<unsigned char>(out[index]) ^ (key & 0xFF));
  }
  return out;
}

bool IsScrambled(const std::string& text) {
  return text.compare(0, MarkerLength, ScrambleMarker) == 0;
}

unsigned char DrawSeed() { return static_cast<unsigned char>(RandomNumber('!', 'z')); }

}  // namespace

std::string ScrambleWithSeed(const std::string& text, unsigned char seed) {
  return std::string(ScrambleMarker) + static_cast<char>(seed) + TransformPayload(text, seed);
}

std::string ScrambleText(const std::string& text, bool scramble) {
  if (scramble == IsScrambled(text)) return text;
  if (scramble) return ScrambleWithSeed(text, DrawSeed());
  // The marker alone carries no seed and so no payload.
  if (text.size() <= MarkerLength) return std::string();
  const unsigned char seed = static_cast<unsigned char>(text[MarkerLength]);
  return TransformPayload(text.substr(MarkerLength + 1), seed);
}

}  // namespace kv
