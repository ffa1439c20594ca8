// ECDSA P-256 through CNG against a key and a signature made by openssl: the signature
// of "abc" holds; a changed message, a changed signature and another key do not.
#include <windows.h>

#include <gtest/gtest.h>

#include "system/ecdsa_win.h"
#include "system/sha256_win.h"
#include "system/signature_formats.h"

namespace {

// openssl ecparam P-256 key's X||Y and its `openssl dgst -sha256 -sign` of "abc" (DER).
const char PointHex[] =
    "035f92a94192fb7990567c24c5a2fea825d9cf9bd358dfda81c64275fae5a4e6e1f60d776a394dba929c655d58"
    "cbaee40cc4a6011a2fd7d133849df6784f0af9";
const char SignatureHex[] =
    "3045022100b1ad98e22b8d94a943355ad2486e89c05799822ee100d6ea6db5d6d4d506e0ce022037570b7b2d3c"
    "5db94e3afa4dc79f3e7d7da502712860384aaeaf00eca55c78ed";

std::string Bytes(const std::string& hex) {
  std::string bytes;
  EXPECT_TRUE(kv::BytesOfHex(hex, bytes));
  return bytes;
}

std::string Raw(const std::string& der) {
  std::string raw;
  EXPECT_TRUE(kv::EcdsaSignatureRaw(der, raw));
  return raw;
}

TEST(VerifyEcdsaP256Win, OpensslSignatureHoldsAndChangesDoNot) {
  const std::string point = Bytes(PointHex), raw = Raw(Bytes(SignatureHex));
  EXPECT_EQ(kv::VerifyEcdsaP256(point, kv::Sha256Of("abc"), raw), kv::EcdsaAnswer::Valid);
  EXPECT_EQ(kv::VerifyEcdsaP256(point, kv::Sha256Of("abd"), raw), kv::EcdsaAnswer::Invalid);
  std::string changed = raw;
  changed[40] ^= 1;
  EXPECT_EQ(kv::VerifyEcdsaP256(point, kv::Sha256Of("abc"), changed), kv::EcdsaAnswer::Invalid);
  std::string otherKey = point;
  otherKey[63] ^= 1;  // no longer a point on the curve, or another key
  EXPECT_EQ(kv::VerifyEcdsaP256(otherKey, kv::Sha256Of("abc"), raw), kv::EcdsaAnswer::Invalid);
  EXPECT_EQ(kv::VerifyEcdsaP256(point, kv::Sha256Of("abc"), raw.substr(0, 63)),
            kv::EcdsaAnswer::Invalid);
}

}  // namespace
