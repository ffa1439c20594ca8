// Token decoding: the stub's side (the builder's encoder is token_encode.cpp).
#include "package/token.h"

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

}  // namespace kv
