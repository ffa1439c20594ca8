// ECDSA P-256 signature verification through the system's CNG (bcrypt.dll), bound at run
// time from the system folder so the stub starts where CNG is missing (before Vista) and
// a planted bcrypt.dll beside it is never loaded. State: the bound entry points, once.
// Used by the agent's check of signed INFO files.
#pragma once

#include <string>

namespace kv {

enum class EcdsaAnswer {
  Valid,
  Invalid,  // the signature does not belong to these bytes and this key
  NoCng,    // the system cannot check: callers refuse rather than skip
};

// point: the public key's X||Y (64 bytes); digest: SHA-256 of the signed bytes (32);
// signature: r||s (64 bytes).
EcdsaAnswer VerifyEcdsaP256(const std::string& point, const std::string& digest,
                            const std::string& signature);

}  // namespace kv
