// Key and certificate files of kavrin-pack: PEM reading and writing, SHA-256 of bytes,
// the signer pin of a certificate or a signed executable, and ECDSA P-256 keys (nettle
// and hogweed). No process-wide state. Used by the pin, keygen, build and info commands.
#pragma once

#include <string>

namespace kv::pack {

// The DER bytes of the first PEM block labelled label ("CERTIFICATE", "PUBLIC KEY"), or
// the whole text when it is no PEM at all (DER as is); false for a PEM without it.
bool DerOfPemOrDer(const std::string& text, const std::string& label, std::string& der);
std::string PemOf(const std::string& der, const std::string& label);

// The SHA-256 (hex) of the signer key of a certificate (PEM or DER) or of a signed
// executable's first signer; false with a reason.
bool SignerPinOfFile(const std::string& path, std::string& pin, std::string& error);

// A new key pair: the private key as SEC1 DER ("EC PRIVATE KEY") and the public key
// as SubjectPublicKeyInfo DER ("PUBLIC KEY").
bool GenerateEcdsaKeyPair(std::string& privateDer, std::string& publicDer, std::string& error);
// The private scalar (32 bytes) of a SEC1 or PKCS#8 private key in DER.
bool EcdsaPrivateScalar(const std::string& privateDer, std::string& scalar);
// The DER ECDSA-Sig-Value of SHA-256(message) with the 32-byte private scalar.
bool EcdsaSignSha256(const std::string& scalar, const std::string& message, std::string& signature);

bool ReadWholeFile(const std::string& path, std::string& data);

}  // namespace kv::pack
