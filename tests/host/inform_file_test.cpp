// The INFORM file's split (plain and scrambled) and the notice address rule.
#include <gtest/gtest.h>

#include "agent/inform_file.h"
#include "package/token.h"
#include "system/scramble.h"

namespace kv {
namespace {

// The content holds "|" characters of its own, so the split must stop after the third field and
// keep everything after it whole.
const char Rtf[] = "{\\rtf1\\ansi {\\b News} | more | text\\par}";

TEST(SplitInformFile, TokenTwoIgnoredFieldsThenContent) {
  // ScrambleTokenWith takes extra arguments, yet SameToken below must match its result against
  // plain ScrambleToken of the same name, so those arguments must not change what a token compares
  // as.
  const std::string token = ScrambleTokenWith("Product-7", 3, 2, 'q', 'w', "pad");
  // Layout: whatever precedes the first "|", then the token, then the two ignored fields "a" and
  // "b", then the content.
  const InformFileParts parts = SplitInformFile("|" + token + "|a|b|" + Rtf);
  EXPECT_EQ(parts.token, token);
  EXPECT_TRUE(SameToken(parts.token, ScrambleToken("Product-7")));
  EXPECT_FALSE(SameToken(parts.token, ScrambleToken("Product-8")));
  EXPECT_EQ(parts.content, Rtf);  // the "|" inside the content stays
}

TEST(SplitInformFile, ScrambledFormIsUnscrambledFirst) {
  const std::string token = ScrambleToken("Product-7");
  const std::string plain = "|" + token + "|a|b|" + Rtf;
  // Every seed must give back the same token and content, so the file is unscrambled before any
  // delimiter is looked for.
  for (unsigned char seed : {'!', 'A', 'z'}) {
    const InformFileParts parts = SplitInformFile(ScrambleWithSeed(plain, seed));
    EXPECT_EQ(parts.token, token) << seed;
    EXPECT_EQ(parts.content, Rtf) << seed;
  }
}

TEST(SplitInformFile, MissingDelimitersLeaveFieldsEmpty) {
  struct Case {
    std::string text, token, content;
  } cases[] = {
      {"", "", ""},
      {"no delimiter", "", "no delimiter"},
      {"|tok", "", "tok"},           // no "|" after the token: the token is empty
      {"|tok|a", "tok", "a"},        // the ignored fields run out: the rest is content
      {"|tok|a|b|", "tok", ""},      // empty content
      {"lead|tok|a|b|body", "tok", "body"},  // text before the first "|" is ignored
      {"||||body", "", "body"},
      {std::string("|t|a|b|\0x|\xFF", 11), "t", std::string("\0x|\xFF", 4)},
  };
  // Incomplete input leaves fields empty instead of failing; the last case, with a zero byte and
  // 0xFF inside the content, checks that the parts are bounded by length and not by a terminating
  // zero.
  for (const Case& c : cases) {
    const InformFileParts parts = SplitInformFile(c.text);
    EXPECT_EQ(parts.token, c.token) << c.text;
    EXPECT_EQ(parts.content, c.content) << c.text;
  }
}

// A plain name in the token field does not decode, and SameToken then fails even against itself,
// so such a file matches no product.
TEST(SplitInformFile, TokenThatDoesNotDecodeMatchesNothing) {
  const InformFileParts parts = SplitInformFile("|Product-7|a|b|text");
  EXPECT_FALSE(SameToken(parts.token, parts.token));
}

TEST(IsWebAddress, OnlyHttpAndHttps) {
  struct Case {
    const char* address;
    bool web;
  } cases[] = {
      {"http://example.com/news", true},  {"https://example.com", true},
      {"  HTTPS://Example.com  ", true},   {"Http://x", true},
      {"http://", false},                 {"", false},
      {"   ", false},                     {"file:///C:/Windows/notepad.exe", false},
      {"C:\\Windows\\notepad.exe", false}, {"\\\\server\\share\\run.exe", false},
      {"ftp://example.com", false},       {"httpx://example.com", false},
      {"mailto:a@b.c", false},            {"javascript:alert(1)", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWebAddress(c.address), c.web) << c.address;
}

}  // namespace
}  // namespace kv
