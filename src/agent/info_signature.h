// Signed INFO files: with an InfoKey in the package, a fetched INFO file is taken only with
// a valid detached signature (<INFO name>.sig, ECDSA P-256 over SHA-256 of the file's bytes,
// DER or raw r||s) from the same source. No state. Used by the agent's INFO download
// (info_signature_win.cpp does the fetching and CNG's part).
#pragma once

#include <string>

namespace kv {

enum class InfoSignatureVerdict {
  NotRequired,  // the package holds no InfoKey: INFO files are taken as before
  Accepted,
  Missing,      // no signature file, an empty one, or an error page in its place
  Malformed,    // neither DER nor 64 bytes r||s (a truncated file, for one)
  Invalid,      // a well-formed signature that does not belong to these bytes
  BadKey,       // the package's key field is not a P-256 point (a damaged package)
  NoCng,        // the system cannot verify (before Vista): refused, never skipped
};

// The parts of the check that need no system: what the key and the signature bytes say
// before any verification. Accepted means "well formed, now verify": point and raw are set.
InfoSignatureVerdict PrepareInfoSignature(const std::string& infoKeyHex,
                                          const std::string& signature, std::string& point,
                                          std::string& raw);
// Why an INFO file was not taken, for the log and the interactive check's message.
std::string InfoSignatureText(InfoSignatureVerdict verdict);

}  // namespace kv
