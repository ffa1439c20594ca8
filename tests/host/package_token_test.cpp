// Scrambled tokens: the decoding rules and the encoder that must match them.
#include "package/token.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kv {
namespace {

// The text form of bytes: two hex digits each, every character raised by the offset.
std::string TokenText(const std::vector<unsigned char>& bytes) {
  // Each byte becomes two hex digits, high nibble first, and each digit is shifted by
  // TokenCharOffset; 0x1F, for example, gives '1' + offset and then 'F' + offset.
  const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char b : bytes) {
    text += static_cast<char>(digits[b >> 4] + TokenCharOffset);
    text += static_cast<char>(digits[b & 15] + TokenCharOffset);
  }
  return text;
}

// Recognises what Descramble returns on failure, as these tests expect it: one to five decimal
// digits whose value is below 99999. Checking the length first keeps std::stoi from overflowing.
bool IsFallback(const std::string& text) {
  if (text.empty() || text.size() > 5) return false;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
  }
  return std::stoi(text) < 99999;
}

TEST(Descramble, HandBuiltTokenFollowsTheByteRules) {
  // b1 = 0x10, bn = 0x30, x = 0x20; plain b2..b7: k=1, t=1, pad, 'H', 'i', sum.
  std::vector<unsigned char> b = {0x10, 1 ^ 0x20, 1 ^ 0x20, 0xAA ^ 0x20, 'H' ^ 0x20, 'i' ^ 0x20, 0, 0x30};
  // The sum byte sits second from the end and is the low 8 bits of all the other bytes added
  // together. Here that is 0x10 + 0x21 + 0x21 + 0x8A + 0x68 + 0x49 + 0x30 = 445, which is stored
  // as 0xBD.
  unsigned sum = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i != b.size() - 2) sum += b[i];
  }
  b[b.size() - 2] = static_cast<unsigned char>(sum);
  const std::string text = TokenText(b);
  EXPECT_EQ(Descramble(text), "Hi");
  std::string lower = text;  // the same digits after the offset, written in lower case
  // The offset is removed first so that tolower sees the plain letters A-F. Digits are left as
  // they are, so the only change is the case of the letters, and DecodeToken has to accept
  // lower-case hex.
  for (char& ch : lower) ch = static_cast<char>(ch - TokenCharOffset);
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)) + TokenCharOffset);
  std::string decoded;
  EXPECT_TRUE(DecodeToken(lower, decoded));
  EXPECT_EQ(decoded, "Hi");
}

TEST(Descramble, FailuresGiveTheRandomFallback) {
  const std::string eight = TokenText({1, 2, 3, 4});  // 8 characters, 4 bytes
  ASSERT_EQ(eight.size(), 8u);
  // A failed decode must leave the output string exactly as it was.
  std::string decoded = "untouched";
  EXPECT_FALSE(DecodeToken(eight, decoded));
  EXPECT_EQ(decoded, "untouched");
  EXPECT_TRUE(IsFallback(Descramble(eight)));
  EXPECT_TRUE(IsFallback(Descramble("")));
  EXPECT_TRUE(IsFallback(Descramble("not a token at all")));
  // A wrong sum byte.
  std::string good = ScrambleTokenWith("abc", 2, 2, 7, 9, "xy");
  // The character at size - 3 is the low digit of the second-to-last byte, because the last byte
  // takes the final two characters. Choosing between 'R' and 'S' makes sure the character really
  // changes.
  good[good.size() - 3] = static_cast<char>(good[good.size() - 3] == 'R' ? 'S' : 'R');
  EXPECT_FALSE(DecodeToken(good, decoded));
}

TEST(Descramble, PaddingLargerThanTheTextIsAFailure) {
  // Padding counts of 200 in a 6-byte text: no token bytes exist.
  std::vector<unsigned char> b = {0, 200, 200, 0, 0, 0};
  unsigned sum = 0;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i != b.size() - 2) sum += b[i];
  }
  // b[4] is the sum byte of this six-byte text: 200 + 200 = 400, which is stored as 0x90.
  b[4] = static_cast<unsigned char>(sum);
  std::string decoded;
  EXPECT_FALSE(DecodeToken(TokenText(b), decoded));
}

TEST(ScrambleToken, RoundTripsWithEveryPaddingAndRandomBytes) {
  std::mt19937 random(42);
  // The tokens cover empty, one character, an embedded NUL with high and separator-like bytes, and
  // a 300-character text.
  const std::string tokens[] = {"", "A", "ACME-2026-PRO", std::string("\0\xFF\x80|#", 5),
                                std::string(300, 'z')};
  for (const std::string& token : tokens) {
    // Every pairing of 0-7 leading and 1-8 trailing padding counts is tried: 64 encodings per
    // token, each with fresh random padding and random key bytes.
    for (unsigned before = 0; before < 8; ++before) {
      for (unsigned after = 1; after <= 8; ++after) {
        std::string padding;
        for (int i = 0; i < 9; ++i) padding += static_cast<char>(random() & 0xFF);
        const std::string text = ScrambleTokenWith(token, before, after, random() & 0xFF,
                                                   random() & 0xFF, padding);
        std::string decoded;
        ASSERT_TRUE(DecodeToken(text, decoded)) << before << " " << after;
        EXPECT_EQ(decoded, token);
      }
    }
    EXPECT_EQ(Descramble(ScrambleToken(token)), token);
  }
}

TEST(ScrambleToken, UsesOnlyOffsetHexDigitsAndVaries) {
  const std::string a = ScrambleToken("same");
  for (char ch : a) {
    const char digit = static_cast<char>(ch - TokenCharOffset);
    EXPECT_TRUE((digit >= '0' && digit <= '9') || (digit >= 'A' && digit <= 'F')) << a;
  }
  bool differs = false;
  // The check fails only if 20 fresh encodings all equal the first one.
  for (int i = 0; i < 20 && !differs; ++i) differs = ScrambleToken("same") != a;
  EXPECT_TRUE(differs);
}

TEST(SameToken, FailedDecodingsNeverMatch) {
  const std::string one = ScrambleToken("T-1"), again = ScrambleToken("T-1"), other = ScrambleToken("T-2");
  EXPECT_TRUE(SameToken(one, again));
  EXPECT_FALSE(SameToken(one, other));
  // A text that cannot be decoded matches nothing, not even an identical string, and two empty
  // strings do not match either.
  EXPECT_FALSE(SameToken("junk", "junk"));
  EXPECT_FALSE(SameToken("", ""));
  EXPECT_FALSE(SameToken(one, "junk"));
}

}  // namespace
}  // namespace kv
