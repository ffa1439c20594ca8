// Fuzz target for the signature byte formats: whatever a forged download, a damaged
// certificate or a truncated signature file holds must parse without a crash, a hang or
// a read beyond its bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "agent/info_signature.h"
#include "package/signer_pins.h"
#include "system/signature_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string out, raw, point;
  kv::CertificatePublicKeyInfo(bytes, out);
  kv::Pkcs7SignerCertificate(bytes, out);
  kv::EcdsaP256PublicPoint(bytes, out);
  if (kv::EcdsaSignatureRaw(bytes, raw)) kv::EcdsaSignatureDer(raw);
  if (kv::PeCertificateBlob(bytes, out)) kv::Pkcs7SignerCertificate(out, out);
  std::string copy = bytes;
  kv::ClearCertificateTableEntry(copy);
  std::string pins, error;
  kv::NormalSignerPins(bytes, pins, error);
  kv::PrepareInfoSignature(std::string(128, 'a'), bytes, point, raw);
  return 0;
}
