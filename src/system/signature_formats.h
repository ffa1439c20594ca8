// Byte formats behind signature checks: a small DER reader, the certificate table of a
// PE image, a certificate's public key (SubjectPublicKeyInfo), the signer certificate of
// an Authenticode PKCS#7 blob, and ECDSA P-256 keys and signatures. No state, no system.
// Used by the signer check (system/authenticode_win), the INFO signature check
// (system/ecdsa_win), MakeAgent's copy and kavrin-pack's pin, keygen and info commands.
#pragma once

#include <cstddef>
#include <string>

namespace kv {

// ---- DER ------------------------------------------------------------------------
// One DER element: tag byte, where it starts, its header's and its content's length.
struct DerElement {
  unsigned char tag = 0;
  std::size_t start = 0;
  std::size_t headerLength = 0;
  std::size_t length = 0;
  std::size_t ContentStart() const { return start + headerLength; }
  std::size_t End() const { return start + headerLength + length; }
};
// Reads the element at `at`, which must end at or before `end` (and the text's end).
// Definite lengths of up to four bytes only; false for anything else.
bool ReadDerElement(const std::string& der, std::size_t at, std::size_t end, DerElement& element);

// ---- PE certificate table ---------------------------------------------------------
// The PKCS#7 blob of the first WIN_CERTIFICATE entry of the image's security
// directory; false when the image carries none or the entry leaves the image.
bool PeCertificateBlob(const std::string& image, std::string& pkcs7);
// Zeroes the security directory entry (a copy cut before its certificate table must
// not point past its own end); false when the image has no such entry.
bool ClearCertificateTableEntry(std::string& image);

// ---- Certificates -----------------------------------------------------------------
// The DER bytes of a certificate's SubjectPublicKeyInfo.
bool CertificatePublicKeyInfo(const std::string& certificate, std::string& publicKeyInfo);
// The certificate of the first signer of a PKCS#7 SignedData blob, found among the
// blob's certificates by the signer's issuer and serial number.
bool Pkcs7SignerCertificate(const std::string& pkcs7, std::string& certificate);

// ---- ECDSA P-256 ------------------------------------------------------------------
constexpr std::size_t EcdsaP256Bytes = 32;
// The 64 bytes X‖Y of an uncompressed P-256 point in a SubjectPublicKeyInfo.
bool EcdsaP256PublicPoint(const std::string& publicKeyInfo, std::string& point);
// A signature as the 64 bytes r‖s that CNG verifies: a DER ECDSA-Sig-Value (what
// openssl and kavrin-pack write) or already 64 raw bytes.
bool EcdsaSignatureRaw(const std::string& signature, std::string& raw);
// The DER ECDSA-Sig-Value of 64 raw bytes r‖s.
std::string EcdsaSignatureDer(const std::string& raw);

// ---- Hex --------------------------------------------------------------------------
std::string LowerHex(const std::string& bytes);
// Bytes of a text of hex digit pairs; false for an odd length or another character.
bool BytesOfHex(const std::string& hex, std::string& bytes);

}  // namespace kv
