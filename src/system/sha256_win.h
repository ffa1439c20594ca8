// SHA-256 of files through the system's CryptoAPI (PROV_RSA_AES, CALG_SHA_256), so no
// hash code of our own: the digest as hex and its comparison with an expected text.
// No state. Used by the agent's downloads when the INFO file names a file's hash, and by the
// signature checks.
#pragma once

#include <string>

namespace kv {

// 64 lower-case hex digits of the file's SHA-256; "" when the file cannot be read whole
// or the provider is missing.
std::string FileSha256Hex(const std::string& path);

// The 32-byte digest of bytes, and the same as hex; "" when the provider is missing.
std::string Sha256Of(const std::string& bytes);
std::string Sha256HexOf(const std::string& bytes);

// Both are 64 hex digits and equal ignoring case ("" never matches).
bool SameSha256Hex(const std::string& expected, const std::string& actual);

}  // namespace kv
