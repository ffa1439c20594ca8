// Signature byte formats against real bytes made by openssl (a P-256 certificate, its
// key, a signature) and against damaged copies of them.
#include "system/signature_formats.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kv {
namespace {

std::string Bytes(const std::string& hex) {
  std::string bytes;
  EXPECT_TRUE(BytesOfHex(hex, bytes));
  return bytes;
}

// openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -subj /CN=t (DER).
const std::string CertificateHex =
    "3082016d30820113a0030201020214347416e38b016f6a47a4ce333eb1096b18862baa300a06082a8648ce3d04"
    "0302300c310a300806035504030c0174301e170d3236313231353134303532365a170d33363132313231343035"
    "32365a300c310a300806035504030c01743059301306072a8648ce3d020106082a8648ce3d0301070342000403"
    "5f92a94192fb7990567c24c5a2fea825d9cf9bd358dfda81c64275fae5a4e6e1f60d776a394dba929c655d58cb"
    "aee40cc4a6011a2fd7d133849df6784f0af9a3533051301d0603551d0e04160414f1ce4189d952e0be9cbd1191"
    "0fd3aa70619fa92b301f0603551d23041830168014f1ce4189d952e0be9cbd11910fd3aa70619fa92b300f0603"
    "551d130101ff040530030101ff300a06082a8648ce3d040302034800304502203b1bc768f87c585f2765df135f"
    "4c692aad86cf235c1af447a2101dfd081d3a6b022100e58b09f33a83e26ec68bc388ba5d8e4adcaa16e4e0886f"
    "561fc713dfec01d883";
// openssl x509 -pubkey | openssl pkey -pubin -outform DER of the same certificate.
const std::string PublicKeyInfoHex =
    "3059301306072a8648ce3d020106082a8648ce3d03010703420004035f92a94192fb7990567c24c5a2fea825d9"
    "cf9bd358dfda81c64275fae5a4e6e1f60d776a394dba929c655d58cbaee40cc4a6011a2fd7d133849df6784f0a"
    "f9";
// openssl dgst -sha256 -sign: r has a leading 00 (high bit set), s has none.
const std::string DerSignatureHex =
    "3045022100b1ad98e22b8d94a943355ad2486e89c05799822ee100d6ea6db5d6d4d506e0ce022037570b7b2d3c"
    "5db94e3afa4dc79f3e7d7da502712860384aaeaf00eca55c78ed";

TEST(CertificatePublicKeyInfo, TheKeyOpensslReadsAndNothingFromDamagedCertificates) {
  const std::string certificate = Bytes(CertificateHex);
  std::string publicKeyInfo;
  ASSERT_TRUE(CertificatePublicKeyInfo(certificate, publicKeyInfo));
  EXPECT_EQ(LowerHex(publicKeyInfo), PublicKeyInfoHex);

  // Cut anywhere inside, the certificate is refused rather than read past its end.
  for (std::size_t length = 0; length < certificate.size(); length += 7) {
    std::string ignored;
    EXPECT_FALSE(CertificatePublicKeyInfo(certificate.substr(0, length), ignored)) << length;
  }
  // A length that claims more than is there.
  std::string overlong = certificate;
  overlong[3] = '\x7F';
  EXPECT_FALSE(CertificatePublicKeyInfo(overlong, publicKeyInfo));
}

TEST(EcdsaP256PublicPoint, XAndYOfAP256KeyOnly) {
  std::string point;
  ASSERT_TRUE(EcdsaP256PublicPoint(Bytes(PublicKeyInfoHex), point));
  EXPECT_EQ(LowerHex(point), PublicKeyInfoHex.substr(54));
  // Another curve OID (P-384's last byte 0x22 instead of ...0107) is refused.
  std::string otherCurve = Bytes(PublicKeyInfoHex);
  otherCurve[otherCurve.find(std::string("\x03\x01\x07", 3)) + 2] = '\x08';
  EXPECT_FALSE(EcdsaP256PublicPoint(otherCurve, point));
  // A compressed point (02 instead of 04) is refused.
  std::string compressed = Bytes(PublicKeyInfoHex);
  compressed[26] = '\x02';
  EXPECT_FALSE(EcdsaP256PublicPoint(compressed, point));
  EXPECT_FALSE(EcdsaP256PublicPoint(Bytes(PublicKeyInfoHex) + "x", point));
}

TEST(EcdsaSignature, DerAndRawBothWays) {
  const std::string der = Bytes(DerSignatureHex);
  std::string raw;
  ASSERT_TRUE(EcdsaSignatureRaw(der, raw));
  ASSERT_EQ(raw.size(), 64u);
  EXPECT_EQ(LowerHex(raw).substr(0, 64), DerSignatureHex.substr(10, 64));  // r without its 00
  EXPECT_EQ(LowerHex(raw).substr(64), DerSignatureHex.substr(78));
  EXPECT_EQ(EcdsaSignatureDer(raw), der);

  // 64 bytes are taken as r||s already; short numbers are padded on the left.
  std::string same;
  EXPECT_TRUE(EcdsaSignatureRaw(raw, same));
  EXPECT_EQ(same, raw);
  std::string shortNumbers;
  ASSERT_TRUE(EcdsaSignatureRaw(Bytes("3006020105020107"), shortNumbers));
  EXPECT_EQ(LowerHex(shortNumbers), std::string(62, '0') + "05" + std::string(62, '0') + "07");
  EXPECT_EQ(EcdsaSignatureDer(shortNumbers), Bytes("3006020105020107"));
}

TEST(EcdsaSignature, TruncatedOrMalformedSignaturesAreRefused) {
  const std::string der = Bytes(DerSignatureHex);
  std::string raw;
  const std::string cases[] = {
      "",
      der.substr(0, der.size() - 1),             // truncated
      der + std::string(1, '\0'),               // trailing byte
      Bytes("3003020101"),                       // one number only
      Bytes("30060201ff020101"),                 // negative r
      Bytes("3026022100") + std::string(33, '\x01') + Bytes("020101"),  // r of 34 bytes
      std::string(63, '\x01'),                   // neither DER nor 64 bytes
  };
  for (const std::string& signature : cases)
    EXPECT_FALSE(EcdsaSignatureRaw(signature, raw)) << LowerHex(signature);
}

// A PE32+ header at 0x100 whose security directory points at (start, size).
std::string PeWithSecurityEntry(std::uint32_t start, std::uint32_t size, std::size_t fileSize) {
  std::string image(fileSize, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  image[0x3C] = '\x00';
  image[0x3D] = '\x01';
  image.replace(0x100, 4, std::string("PE\0\0", 4));
  const std::size_t optional = 0x100 + 24;
  image[optional] = '\x0B';
  image[optional + 1] = '\x02';
  image[optional + 108] = 16;  // NumberOfRvaAndSizes
  const std::size_t entry = optional + 112 + 4 * 8;
  for (int i = 0; i < 4; ++i) {
    image[entry + i] = static_cast<char>((start >> (8 * i)) & 0xFF);
    image[entry + 4 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  }
  return image;
}

TEST(PeCertificateBlob, TheFirstEntryInsideTheImageOnly) {
  std::string image = PeWithSecurityEntry(0x400, 16, 0x410);
  const std::string entry("\x10\x00\x00\x00\x00\x02\x02\x00" "ABCDEFGH", 16);
  image.replace(0x400, 16, entry);
  std::string blob;
  ASSERT_TRUE(PeCertificateBlob(image, blob));
  EXPECT_EQ(blob, "ABCDEFGH");

  EXPECT_FALSE(PeCertificateBlob(image.substr(0, 0x40F), blob));  // the table runs past the end
  std::string otherType = image;
  otherType[0x406] = 1;  // an X.509 entry, not PKCS#7
  EXPECT_FALSE(PeCertificateBlob(otherType, blob));
  std::string longEntry = image;
  longEntry[0x400] = 0x20;  // dwLength beyond the directory's size
  EXPECT_FALSE(PeCertificateBlob(longEntry, blob));
  EXPECT_FALSE(PeCertificateBlob(PeWithSecurityEntry(0, 0, 0x400), blob));  // unsigned
  EXPECT_FALSE(PeCertificateBlob(PeWithSecurityEntry(0xFFFFFFF0u, 0x20, 0x400), blob));
  EXPECT_FALSE(PeCertificateBlob("MZ", blob));
}

TEST(ClearCertificateTableEntry, ZeroesTheEntryAndNothingElse) {
  const std::string image = PeWithSecurityEntry(0x400, 16, 0x410);
  std::string copy = image;
  ASSERT_TRUE(ClearCertificateTableEntry(copy));
  std::string blob;
  EXPECT_FALSE(PeCertificateBlob(copy, blob));
  std::size_t changed = 0;
  for (std::size_t i = 0; i < image.size(); ++i) changed += image[i] != copy[i];
  EXPECT_EQ(changed, 2u);  // the 0x04 of 0x400 and the 16: the entry's only non-zero bytes
  std::string notPe(0x200, 'x');
  EXPECT_FALSE(ClearCertificateTableEntry(notPe));
  EXPECT_EQ(notPe, std::string(0x200, 'x'));
}

TEST(Pkcs7SignerCertificate, RefusesWhatIsNoSignedData) {
  std::string certificate;
  EXPECT_FALSE(Pkcs7SignerCertificate("", certificate));
  EXPECT_FALSE(Pkcs7SignerCertificate(Bytes(CertificateHex), certificate));
  // ContentInfo with the data OID (1.2.840.113549.1.7.1) instead of signedData.
  EXPECT_FALSE(Pkcs7SignerCertificate(Bytes("300f06092a864886f70d010701a0023000"), certificate));
}

TEST(BytesOfHex, PairsOfDigitsOnly) {
  std::string bytes;
  EXPECT_TRUE(BytesOfHex("00ffA0", bytes));
  EXPECT_EQ(bytes, std::string("\x00\xff\xa0", 3));
  EXPECT_FALSE(BytesOfHex("abc", bytes));
  EXPECT_FALSE(BytesOfHex("zz", bytes));
}

}  // namespace
}  // namespace kv
