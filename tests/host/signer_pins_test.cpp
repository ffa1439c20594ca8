// Signer pins and https-only sources, and their place in the update and web blocks:
// a package without them is byte for byte what it was before they existed.
#include "package/signer_pins.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "package/file_info.h"
#include "package/package_writer.h"
#include "system/file_access.h"
#include "system/text.h"

namespace kv {
namespace {

// Each is 64 lower-case hex digits, the length of a SHA-256 fingerprint written in hex.
const std::string PinA = "3d1e8c3a6b2f4e5d7c8b9a0f1e2d3c4b5a69788796a5b4c3d2e1f00112233445";
const std::string PinB = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Each entry is lower-cased, stripped of surrounding blanks and of the colons between byte pairs,
// and the entries are joined by a single comma.
TEST(NormalSignerPins, FingerprintsLowerCasedAndJoined) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {PinA, PinA},
      {UpperCase(PinA), PinA},
      {" " + PinA + " , " + PinB + " ", PinA + "," + PinB},
      // openssl prints fingerprints with colons between the bytes.
      {"3D:1E:8C:3A:6B:2F:4E:5D:7C:8B:9A:0F:1E:2D:3C:4B:5A:69:78:87:96:A5:B4:C3:D2:E1:F0:01:12:23:34:45",
       PinA},
  };
  for (const Case& c : cases) {
    std::string pins, error;
    EXPECT_TRUE(NormalSignerPins(c.text, pins, error)) << c.text << ": " << error;
    EXPECT_EQ(pins, c.expected);
  }
}

// Refused: the empty text, an empty entry before or after a comma, 63 or 65 digits, a non-hex
// digit, and any separator other than a comma; each refusal leaves an error text.
TEST(NormalSignerPins, RefusesWhatIsNoSha256) {
  const std::string cases[] = {"", PinA + ",", "," + PinA, PinA.substr(1), PinA + "0",
                               "g" + PinA.substr(1), PinA + ";" + PinB};
  for (const std::string& text : cases) {
    std::string pins, error;
    EXPECT_FALSE(NormalSignerPins(text, pins, error)) << text;
    EXPECT_FALSE(error.empty());
  }
}

// Only whole entries match, ignoring case; an empty fingerprint, a prefix, an empty list or the
// whole joined list never matches.
TEST(SignerPinListed, ExactFingerprintsOnly) {
  const std::string pins = PinA + "," + PinB;
  EXPECT_TRUE(SignerPinListed(pins, PinA));
  EXPECT_TRUE(SignerPinListed(pins, UpperCase(PinB)));
  EXPECT_FALSE(SignerPinListed(pins, ""));            // an unknown signer
  EXPECT_FALSE(SignerPinListed(pins, PinA.substr(2)));  // a prefix
  EXPECT_FALSE(SignerPinListed("", PinA));
  EXPECT_FALSE(SignerPinListed(pins, PinA + "," + PinB));
}

TEST(SourceAllowed, HttpsOnlyWhenRequired) {
  struct Case {
    std::string source;
    bool allowedWhenRequired;
  } cases[] = {
      {"https://updates.example.com/app", true},
      {"HTTPS://updates.example.com", true},
      {"http://updates.example.com/app", false},
      {"https://", false},
      {"ftp://updates.example.com", false},
      {"\\\\attacker\\share", false},
      {"C:\\Updates", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SourceAllowed(c.source, true), c.allowedWhenRequired) << c.source;
    EXPECT_TRUE(SourceAllowed(c.source, false)) << c.source;
  }
}

// Without authenticity settings the update block keeps its five fields. requireHttps adds three
// trailing fields, the one at index 5 empty because no pins are set, and the one at index 7 "1".
TEST(AuthenticityFields, WrittenOnlyWhenSetAndReadBack) {
  UpdateFields update;
  update.infoUrl = "http://h/u";
  update.infoFileName = "App.info";
  std::string plain;
  ASSERT_TRUE(BuildUpdateBlock(update, plain));
  EXPECT_EQ(ListCount(plain), 5);  // no trailing fields: the block older builders wrote

  update.requireHttps = true;
  std::string withHttps;
  ASSERT_TRUE(BuildUpdateBlock(update, withHttps));
  EXPECT_EQ(ListCount(withHttps), 8);
  EXPECT_EQ(ListItem(withHttps, 5, ""), "");
  EXPECT_EQ(ListItem(withHttps, 7, ""), "1");

  // The update block now gets pins and an info key, while the web block built from web, without
  // pins, still has five fields.
  update.signerPins = PinA + "," + PinB;
  update.infoKey = std::string(128, 'a');
  WebFields web;
  web.url = "https://h/dl";
  web.fileName = "Full.exe";
  WebFields pinned = web;
  pinned.signerPins = PinA;
  std::string webPlain;
  ASSERT_TRUE(BuildWebBlock(web, webPlain));
  EXPECT_EQ(ListCount(webPlain), 5);

  // Read back through TGFileInfo from a whole package.
  PackagePlan plan;
  // A minimal stub: 1024 filler bytes with "MZ" at offset 0 and "PE" at offset 256.
  plan.stub.assign(1024, '\xCC');
  plan.stub.replace(0, 2, "MZ");
  plan.stub.replace(256, 2, "PE");
  ASSERT_TRUE(BuildUpdateBlock(update, plan.updateBlock));
  ASSERT_TRUE(BuildWebBlock(pinned, plan.webBlock));
  plan.withWebBlock = true;
  // The process id in the file name keeps test runs that happen at the same time from writing to
  // one file.
  const std::string out =
      std::string(KAVRIN_BINARY_DIR) + "/signer_pins_test_" + std::to_string(getpid()) + ".exe";
  std::vector<std::string> volumes;
  std::string error;
  ASSERT_TRUE(WritePackage(plan, out, volumes, error)) << error;
  const TGFileInfo read(out);
  // The file is removed before the checks, so a failing check cannot leave it behind; the
  // expectations below rely on TGFileInfo having read its fields while the file still existed.
  std::remove(out.c_str());
  EXPECT_EQ(read.UpdateSignerPins(), PinA + "," + PinB);
  EXPECT_EQ(read.InfoKey(), std::string(128, 'a'));
  EXPECT_TRUE(read.UpdateRequireHttps());
  EXPECT_EQ(read.WebSignerPins(), PinA);
  // The web block was given pins but not requireHttps, so this is false while the update block's
  // flag is true: the two blocks are read independently.
  EXPECT_FALSE(read.WebRequireHttps());
  EXPECT_EQ(read.InfoUrl(), "http://h/u");
  EXPECT_EQ(read.WebFileName(), "Full.exe");
}

}  // namespace
}  // namespace kv
