// Token decoding (the stub) and encoding (the builder).
#include "package/token.h"

#include <chrono>
#include <random>
#include <vector>

#include "system/text.h"

namespace kv {

namespace {

using Bytes = std::vector<unsigned char>;

// Lowers every character by the offset and reads two characters per byte.
Bytes TokenBytes(const std::string& scrambled) {
  std::string lowered(scrambled);
  for (char& ch : lowered) ch = static_cast<char>(static_cast<unsigned char>(ch) - TokenCharOffset);
  Bytes bytes;
  for (std::size_t i = 0; i < lowered.size(); i += 2) {
    bytes.push_back(static_cast<unsigned char>(HexToInt(lowered.substr(i, 2)) & 0xFF));
  }
  return bytes;
}

std::string HexPair(unsigned char byte) {
  const char digits[] = "0123456789ABCDEF";
  std::string pair;
  pair += static_cast<char>(digits[byte >> 4] + TokenCharOffset);
  pair += static_cast<char>(digits[byte & 15] + TokenCharOffset);
  return pair;
}

}  // namespace

bool DecodeToken(const std::string& scrambled, std::string& decoded) {
  Bytes b = TokenBytes(scrambled);
  const std::size_t n = b.size();
  if (n <= 4) return false;
  unsigned sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (i != n - 2) sum += b[i];
  }
  if ((sum & 0xFF) != b[n - 2]) return false;
  const unsigned char x = b[0] ^ b[n - 1];
  for (std::size_t i = 1; i <= n - 2; ++i) b[i] ^= x;
  const std::size_t before = b[1], after = b[2];
  // The token is bytes before+4 .. n-after-1 (1-based); padding larger than the
  // text leaves no token at all.
  if (before + after + 4 > n) return false;
  decoded.assign(b.begin() + static_cast<std::ptrdiff_t>(before + 3),
                 b.begin() + static_cast<std::ptrdiff_t>(n - after - 1));
  return true;
}

std::string Descramble(const std::string& scrambled) {
  std::string decoded;
  if (DecodeToken(scrambled, decoded)) return decoded;
  return RandomNumberText(0, 99998);
}

bool SameToken(const std::string& scrambledA, const std::string& scrambledB) {
  std::string a, b;
  return DecodeToken(scrambledA, a) && DecodeToken(scrambledB, b) && a == b;
}

std::string ScrambleTokenWith(const std::string& token, unsigned padBefore, unsigned padAfter,
                              unsigned char first, unsigned char last,
                              const std::string& padding) {
  if (padBefore > 255) padBefore = 255;
  if (padAfter < 1) padAfter = 1;  // the sum byte lies inside the trailing padding
  if (padAfter > 255) padAfter = 255;
  std::size_t used = 0;
  auto padByte = [&]() -> unsigned char {
    if (padding.empty()) return 0;
    return static_cast<unsigned char>(padding[used++ % padding.size()]);
  };
  // Plain bytes 2..n-1: the two padding counts, padding, token, padding.
  Bytes inner;
  inner.push_back(static_cast<unsigned char>(padBefore));
  inner.push_back(static_cast<unsigned char>(padAfter));
  for (unsigned i = 0; i < padBefore; ++i) inner.push_back(padByte());
  inner.insert(inner.end(), token.begin(), token.end());
  for (unsigned i = 0; i + 1 < padAfter; ++i) inner.push_back(padByte());
  inner.push_back(0);  // becomes the sum byte
  const unsigned char x = first ^ last;
  for (unsigned char& byte : inner) byte ^= x;
  unsigned sum = first + last;
  for (std::size_t i = 0; i + 1 < inner.size(); ++i) sum += inner[i];
  inner.back() = static_cast<unsigned char>(sum & 0xFF);
  std::string text = HexPair(first);
  for (unsigned char byte : inner) text += HexPair(byte);
  text += HexPair(last);
  return text;
}

std::string ScrambleToken(const std::string& token) {
  std::mt19937 random(static_cast<unsigned>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count()) ^
      std::random_device{}());
  auto next = [&](unsigned limit) { return static_cast<unsigned>(random() % limit); };
  std::string padding;
  for (int i = 0; i < 16; ++i) padding += static_cast<char>(next(256));
  return ScrambleTokenWith(token, next(8), 1 + next(8), static_cast<unsigned char>(next(256)),
                           static_cast<unsigned char>(next(256)), padding);
}

}  // namespace kv
