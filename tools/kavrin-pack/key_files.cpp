// Key files: PEM by hand (base64 from nettle), the DER shapes of P-256 keys, and the
// elliptic-curve arithmetic from hogweed with GMP numbers.
#include "key_files.h"

#include <gmp.h>
#include <nettle/base64.h>
#include <nettle/ecc-curve.h>
#include <nettle/ecc.h>
#include <nettle/ecdsa.h>
#include <nettle/sha2.h>

#include <cstdint>
#include <fstream>
#include <sstream>

#include "system/signature_formats.h"

namespace kv::pack {
namespace {

// 1.2.840.10045.2.1 ecPublicKey and 1.2.840.10045.3.1.7 P-256, as DER elements.
const std::string EcPublicKeyOid("\x06\x07\x2A\x86\x48\xCE\x3D\x02\x01", 9);
const std::string P256Oid("\x06\x08\x2A\x86\x48\xCE\x3D\x03\x01\x07", 10);

// Returns the 32 raw digest bytes, not hex. SignerPinOfFile turns them into hex with LowerHex, and
// EcdsaSignSha256 hands them straight to ecdsa_sign as the hash to sign.
std::string Sha256Raw(const std::string& bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, SHA256_DIGEST_SIZE, digest);
  return std::string(reinterpret_cast<const char*>(digest), SHA256_DIGEST_SIZE);
}

// A DER element of tag around content (content shorter than 128 bytes here, or 2-byte lengths).
std::string Der(unsigned char tag, const std::string& content) {
  // Under 128 bytes the length is one byte: 9 bytes of content give tag, 0x09, content. Otherwise
  // it is the DER long form with two length bytes: 300 bytes give tag, 0x82, 0x01, 0x2C, content.
  std::string out(1, static_cast<char>(tag));
  if (content.size() < 128) {
    out += static_cast<char>(content.size());
  } else {
    out += static_cast<char>(0x82);
    out += static_cast<char>(content.size() >> 8);
    out += static_cast<char>(content.size() & 0xFF);
  }
  return out + content;
}

// Has the shape of nettle's random function. The context pointer is ignored (callers pass
// nullptr), and /dev/urandom is opened again on each call.
void RandomBytes(void*, std::size_t length, std::uint8_t* out) {
  std::ifstream random("/dev/urandom", std::ios::binary);
  random.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(length));
}

// Turns the number into fixed-width big-endian bytes, padded with zeros on the left. For 0x1234,
// mpz_export writes 2 bytes, so the result is EcdsaP256Bytes - 2 zero bytes, then 0x12 0x34. Zero
// gives a count of 0 and all zero bytes. A number wider than EcdsaP256Bytes gives "", which
// callers treat as failure.
std::string BytesOfNumber(const mpz_t number) {
  std::string bytes(kv::EcdsaP256Bytes, '\0');
  std::size_t count = 0;
  std::string exported((mpz_sizeinbase(number, 2) + 7) / 8 + 1, '\0');
  mpz_export(&exported[0], &count, 1, 1, 1, 0, number);
  if (count > kv::EcdsaP256Bytes) return "";
  bytes.replace(kv::EcdsaP256Bytes - count, count, exported.substr(0, count));
  return bytes;
}

// Reads the bytes as an unsigned big-endian number, so the zero padding added by BytesOfNumber or
// ScalarOfSec1 does not change the value.
void NumberOfBytes(mpz_t number, const std::string& bytes) {
  mpz_import(number, bytes.size(), 1, 1, 1, 0, bytes.data());
}

// Builds SubjectPublicKeyInfo: a SEQUENCE of the algorithm SEQUENCE (both OIDs) and a BIT STRING
// holding the point made from the two fixed-width coordinates.
std::string PublicKeyInfoOfPoint(const std::string& x, const std::string& y) {
  const std::string algorithm = Der(0x30, EcPublicKeyOid + P256Oid);
  const std::string key = Der(0x03, std::string("\x00\x04", 2) + x + y);
  return Der(0x30, algorithm + key);
}

// The octet string with the scalar inside a SEC1 ECPrivateKey.
bool ScalarOfSec1(const std::string& der, std::string& scalar) {
  // Walks the SEQUENCE, the version INTEGER (its value is not checked), then the OCTET STRING. Any
  // [0] or [1] elements after it are ignored. A shorter key is padded on the left to
  // EcdsaP256Bytes; an empty or longer one is refused.
  kv::DerElement outer, version, key;
  if (!kv::ReadDerElement(der, 0, der.size(), outer) || outer.tag != 0x30) return false;
  if (!kv::ReadDerElement(der, outer.ContentStart(), outer.End(), version) || version.tag != 0x02)
    return false;
  if (!kv::ReadDerElement(der, version.End(), outer.End(), key) || key.tag != 0x04) return false;
  if (key.length == 0 || key.length > kv::EcdsaP256Bytes) return false;
  scalar = std::string(kv::EcdsaP256Bytes - key.length, '\0') + der.substr(key.ContentStart(), key.length);
  return true;
}

}  // namespace

// An empty file succeeds with empty data. Callers that need content, such as SignerPinOfFile,
// check for emptiness themselves.
bool ReadWholeFile(const std::string& path, std::string& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  data = text.str();
  return !in.bad();
}

bool DerOfPemOrDer(const std::string& text, const std::string& label, std::string& der) {
  const std::string begin = "-----BEGIN " + label + "-----", end = "-----END " + label + "-----";
  const std::size_t start = text.find(begin);
  if (start == std::string::npos) {
    // Text with some other BEGIN label fails instead of being taken as DER, so a PEM of the wrong
    // kind is never parsed as raw bytes.
    if (text.find("-----BEGIN ") != std::string::npos) return false;
    der = text;
    return !der.empty();
  }
  const std::size_t stop = text.find(end, start);
  if (stop == std::string::npos) return false;
  std::string body;
  // Every byte up to and including space is dropped, which removes the line breaks, carriage
  // returns and indentation of the base64 body.
  for (std::size_t i = start + begin.size(); i < stop; ++i)
    if (text[i] > ' ') body += text[i];
  base64_decode_ctx context;
  base64_decode_init(&context);
  // BASE64_DECODE_LENGTH is an upper bound. length comes back as the number of bytes actually
  // decoded, and the string is cut to that.
  std::string decoded(BASE64_DECODE_LENGTH(body.size()), '\0');
  std::size_t length = decoded.size();
  if (!base64_decode_update(&context, &length, reinterpret_cast<std::uint8_t*>(&decoded[0]),
                            body.size(), body.c_str()) ||
      !base64_decode_final(&context))
    return false;
  der = decoded.substr(0, length);
  return !der.empty();
}

// The raw base64, padding included, is split into 64-character lines. A 91-byte DER gives 124
// characters: one line of 64 and one of 60.
std::string PemOf(const std::string& der, const std::string& label) {
  std::string encoded(BASE64_ENCODE_RAW_LENGTH(der.size()), '\0');
  base64_encode_raw(reinterpret_cast<char*>(&encoded[0]), der.size(),
                    reinterpret_cast<const std::uint8_t*>(der.data()));
  std::string pem = "-----BEGIN " + label + "-----\n";
  for (std::size_t i = 0; i < encoded.size(); i += 64) pem += encoded.substr(i, 64) + "\n";
  return pem + "-----END " + label + "-----\n";
}

bool SignerPinOfFile(const std::string& path, std::string& pin, std::string& error) {
  std::string data, certificate, publicKeyInfo;
  if (!ReadWholeFile(path, data) || data.empty()) {
    error = path + ": cannot read the file";
    return false;
  }
  // An "MZ" start is taken as an executable, and its certificate comes from the Authenticode
  // PKCS#7. Anything else must be a CERTIFICATE PEM or raw DER. Raw DER that is no certificate
  // gets past DerOfPemOrDer and fails below as "not a certificate".
  if (data.compare(0, 2, "MZ") == 0) {
    std::string pkcs7;
    if (!kv::PeCertificateBlob(data, pkcs7)) {
      error = path + ": the executable carries no Authenticode signature";
      return false;
    }
    if (!kv::Pkcs7SignerCertificate(pkcs7, certificate)) {
      error = path + ": the signer's certificate is not in the signature";
      return false;
    }
  } else if (!DerOfPemOrDer(data, "CERTIFICATE", certificate)) {
    error = path + ": no certificate (PEM \"CERTIFICATE\" or DER) and no signed executable";
    return false;
  }
  if (!kv::CertificatePublicKeyInfo(certificate, publicKeyInfo)) {
    error = path + ": not a certificate";
    return false;
  }
  // The pin hashes the whole SubjectPublicKeyInfo DER, not the certificate. Certificates for the
  // same key therefore share a pin.
  pin = kv::LowerHex(Sha256Raw(publicKeyInfo));
  return true;
}

bool GenerateEcdsaKeyPair(std::string& privateDer, std::string& publicDer, std::string& error) {
  const ecc_curve* curve = nettle_get_secp_256r1();
  ecc_point publicKey;
  ecc_scalar privateKey;
  ecc_point_init(&publicKey, curve);
  ecc_scalar_init(&privateKey, curve);
  // The numbers are exported and every GMP and nettle object is cleared before the results are
  // checked, so the failure path leaves nothing allocated.
  ecdsa_generate_keypair(&publicKey, &privateKey, nullptr, RandomBytes);
  mpz_t x, y, d;
  mpz_inits(x, y, d, nullptr);
  ecc_point_get(&publicKey, x, y);
  ecc_scalar_get(&privateKey, d);
  const std::string xBytes = BytesOfNumber(x), yBytes = BytesOfNumber(y), dBytes = BytesOfNumber(d);
  mpz_clears(x, y, d, nullptr);
  ecc_point_clear(&publicKey);
  ecc_scalar_clear(&privateKey);
  if (xBytes.empty() || yBytes.empty() || dBytes.empty()) {
    error = "the key pair could not be generated";
    return false;
  }
  publicDer = PublicKeyInfoOfPoint(xBytes, yBytes);
  const std::string point = Der(0x03, std::string("\x00\x04", 2) + xBytes + yBytes);
  // SEC1 ECPrivateKey: a version INTEGER, the scalar, [0] with the curve OID and [1] with the same
  // point as the public key.
  privateDer = Der(0x30, std::string("\x02\x01\x01", 3) + Der(0x04, dBytes) + Der(0xA0, P256Oid) +
                             Der(0xA1, point));
  return true;
}

bool EcdsaPrivateScalar(const std::string& der, std::string& scalar) {
  // SEC1 is tried first. When it does not match, the input is read as PKCS#8, whose version
  // element is skipped without a tag check.
  if (ScalarOfSec1(der, scalar)) return true;
  // PKCS#8: version, algorithm (ecPublicKey, P-256), then the SEC1 key in an octet string.
  kv::DerElement outer, version, algorithm, wrapped;
  if (!kv::ReadDerElement(der, 0, der.size(), outer) || outer.tag != 0x30) return false;
  if (!kv::ReadDerElement(der, outer.ContentStart(), outer.End(), version) ||
      !kv::ReadDerElement(der, version.End(), outer.End(), algorithm) || algorithm.tag != 0x30 ||
      !kv::ReadDerElement(der, algorithm.End(), outer.End(), wrapped) || wrapped.tag != 0x04)
    return false;
  // The algorithm content must be exactly the two OIDs in this order; any other curve or algorithm
  // is refused.
  if (der.substr(algorithm.ContentStart(), algorithm.length) != EcPublicKeyOid + P256Oid) return false;
  return ScalarOfSec1(der.substr(wrapped.ContentStart(), wrapped.length), scalar);
}

bool EcdsaSignSha256(const std::string& scalar, const std::string& message, std::string& signature) {
  const ecc_curve* curve = nettle_get_secp_256r1();
  ecc_scalar key;
  ecc_scalar_init(&key, curve);
  mpz_t d;
  mpz_init(d);
  NumberOfBytes(d, scalar);
  // nettle's ecc_scalar_set refuses a scalar outside 0 < d < group order, so a zero or oversized
  // key returns false here.
  const bool valid = ecc_scalar_set(&key, d) != 0;
  mpz_clear(d);
  if (!valid) {
    ecc_scalar_clear(&key);
    return false;
  }
  const std::string digest = Sha256Raw(message);
  dsa_signature result;
  dsa_signature_init(&result);
  ecdsa_sign(&key, nullptr, RandomBytes, digest.size(),
             reinterpret_cast<const std::uint8_t*>(digest.data()), &result);
  // r and s are made fixed width and concatenated, and EcdsaSignatureDer turns that pair into the
  // DER signature.
  const std::string r = BytesOfNumber(result.r), s = BytesOfNumber(result.s);
  dsa_signature_clear(&result);
  ecc_scalar_clear(&key);
  if (r.empty() || s.empty()) return false;
  signature = kv::EcdsaSignatureDer(r + s);
  return true;
}

}  // namespace kv::pack
