// The signed-INFO check's format rules, which decide before any verification: no key, no
// signature, a truncated one, a damaged key field.
#include "agent/info_signature.h"

#include <gtest/gtest.h>

#include "system/signature_formats.h"

namespace kv {
namespace {

const char PointHex[] =
    "035f92a94192fb7990567c24c5a2fea825d9cf9bd358dfda81c64275fae5a4e6e1f60d776a394dba929c655d58"
    "cbaee40cc4a6011a2fd7d133849df6784f0af9";
const char SignatureHex[] =
    "3045022100b1ad98e22b8d94a943355ad2486e89c05799822ee100d6ea6db5d6d4d506e0ce022037570b7b2d3c"
    "5db94e3afa4dc79f3e7d7da502712860384aaeaf00eca55c78ed";

TEST(PrepareInfoSignature, FormatsDecideBeforeVerification) {
  std::string der, point, raw;
  ASSERT_TRUE(BytesOfHex(SignatureHex, der));
  using V = InfoSignatureVerdict;
  EXPECT_EQ(PrepareInfoSignature("", der, point, raw), V::NotRequired);
  EXPECT_EQ(PrepareInfoSignature(PointHex, der, point, raw), V::Accepted);
  EXPECT_EQ(LowerHex(point), PointHex);
  EXPECT_EQ(raw.size(), 64u);
  EXPECT_EQ(PrepareInfoSignature(PointHex, raw, point, raw), V::Accepted);  // r||s as is
  EXPECT_EQ(PrepareInfoSignature(PointHex, "", point, raw), V::Missing);
  EXPECT_EQ(PrepareInfoSignature(PointHex, der.substr(0, 40), point, raw), V::Malformed);
  EXPECT_EQ(PrepareInfoSignature(std::string(PointHex).substr(2), der, point, raw), V::BadKey);
  EXPECT_EQ(PrepareInfoSignature(std::string(128, 'x'), der, point, raw), V::BadKey);
}

}  // namespace
}  // namespace kv
