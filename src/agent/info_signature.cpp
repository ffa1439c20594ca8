// Signed INFO files: key and signature formats.
#include "agent/info_signature.h"

#include "system/signature_formats.h"

namespace kv {

// The checks run in a fixed order. An empty key gives NotRequired before anything else is looked
// at. The key must then decode from hex to exactly 2 * EcdsaP256Bytes bytes (the point's
// coordinates). Only after that does the signature count.
InfoSignatureVerdict PrepareInfoSignature(const std::string& infoKeyHex,
                                          const std::string& signature, std::string& point,
                                          std::string& raw) {
  if (infoKeyHex.empty()) return InfoSignatureVerdict::NotRequired;
  if (!BytesOfHex(infoKeyHex, point) || point.size() != 2 * EcdsaP256Bytes)
    return InfoSignatureVerdict::BadKey;
  // An empty signature is reported as Missing, not Malformed. FetchSignature empties the text for
  // a failed fetch or an error page, so both of those end here.
  if (signature.empty()) return InfoSignatureVerdict::Missing;
  if (!EcdsaSignatureRaw(signature, raw)) return InfoSignatureVerdict::Malformed;
  return InfoSignatureVerdict::Accepted;
}

// Each of the seven enumerators returns its own text; the final "" is reached only by a value
// outside them.
std::string InfoSignatureText(InfoSignatureVerdict verdict) {
  switch (verdict) {
    case InfoSignatureVerdict::NotRequired: return "no signature required";
    case InfoSignatureVerdict::Accepted: return "signature valid";
    case InfoSignatureVerdict::Missing: return "the INFO file's signature is missing";
    case InfoSignatureVerdict::Malformed: return "the INFO file's signature is damaged or truncated";
    case InfoSignatureVerdict::Invalid: return "the INFO file's signature does not match it";
    case InfoSignatureVerdict::BadKey: return "the package's INFO key is damaged";
    case InfoSignatureVerdict::NoCng: return "this system cannot verify the INFO file's signature";
  }
  return "";
}

}  // namespace kv
