// Scrambled texts: the marker, the seed character and the self-inverse payload.
#include <gtest/gtest.h>

#include "system/scramble.h"

namespace kv {
namespace {

// A scrambled text is the 12-character marker "Scrambled=01", one seed character and a payload as
// long as the input; reading this exact text back gives "abc".
TEST(ScrambleText, KnownExample) {
  EXPECT_EQ(ScrambleWithSeed("abc", '!'), std::string("Scrambled=01!\x43\x83\x47"));
  EXPECT_EQ(ScrambleText(std::string("Scrambled=01!\x43\x83\x47"), false), "abc");
}

TEST(ScrambleText, RoundTripIsBinarySafe) {
  std::string all;
  // Masking with 0xFF makes the 600 bytes run through all 256 values more than twice, NUL
  // included.
  for (int i = 0; i < 600; ++i) all += static_cast<char>(i & 0xFF);  // NUL, high bytes, wrap past 256
  const std::string texts[] = {std::string("a\0b\xFF\x80z", 6), all, "x", "plain text"};
  for (const std::string& text : texts) {
    const std::string scrambled = ScrambleText(text, true);
    ASSERT_EQ(scrambled.compare(0, 12, "Scrambled=01"), 0);
    // 12 marker characters plus 1 seed character make the 13 extra bytes, so the payload is
    // exactly as long as the input.
    ASSERT_EQ(scrambled.size(), text.size() + 13);
    const unsigned char seed = static_cast<unsigned char>(scrambled[12]);
    // ScrambleText picks its seed between 33 and 122, while ScrambleWithSeed takes any of the 256
    // values, all of which the next test runs.
    EXPECT_GE(seed, 33);
    EXPECT_LE(seed, 122);
    EXPECT_EQ(ScrambleText(scrambled, false), text);
  }
}

TEST(ScrambleText, EverySeedRoundTrips) {
  const std::string text("\0\x01Kavrin\xE9\xFF", 10);
  for (int seed = 0; seed < 256; ++seed)
    EXPECT_EQ(ScrambleText(ScrambleWithSeed(text, static_cast<unsigned char>(seed)), false), text)
        << seed;
}

// The exact, case-sensitive marker decides the direction: a marked text is not scrambled a second
// time, and an unmarked one is returned as it is when unscrambling.
TEST(ScrambleText, MarkerDecidesDirection) {
  const std::string scrambled = ScrambleWithSeed("abc", 'z');
  EXPECT_EQ(ScrambleText(scrambled, true), scrambled);    // already scrambled
  EXPECT_EQ(ScrambleText("not scrambled", false), "not scrambled");
  EXPECT_EQ(ScrambleText("scrambled=01!abc", false), "scrambled=01!abc");  // case-sensitive
  EXPECT_EQ(ScrambleText("Scrambled=0", false), "Scrambled=0");
}

TEST(ScrambleText, EmptyAndMarkerAlone) {
  const std::string empty = ScrambleText("", true);
  ASSERT_EQ(empty.size(), 13u);
  EXPECT_EQ(empty.substr(0, 12), "Scrambled=01");
  EXPECT_EQ(ScrambleText(empty, false), "");
  // The marker alone carries no seed: it reads as the empty text.
  EXPECT_EQ(ScrambleText("Scrambled=01", false), "");
  // The marker alone already counts as scrambled, so asking to scramble it returns it unchanged.
  EXPECT_EQ(ScrambleText("Scrambled=01", true), "Scrambled=01");
}

}  // namespace
}  // namespace kv
