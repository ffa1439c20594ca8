// File hashing with the CryptoAPI: the file read in pieces, the provider and hash
// released before returning.
#include "system/sha256_win.h"

#include <windows.h>
#include <wincrypt.h>

#include <vector>

#include "system/handles_win.h"
#include "system/text.h"

namespace kv {
namespace {

// Each ReadFile asks for at most 64 KiB into one reused buffer, so memory stays fixed whatever the
// file size.
constexpr DWORD ReadPieceSize = 64 * 1024;
constexpr std::size_t DigestSize = 32;

// Feeds the whole file into hash; false on any read or hash failure.
bool HashFileInto(HCRYPTHASH hash, const std::string& path) {
  // Sharing read, write and delete lets the file be opened even while another process holds it
  // open.
  const UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) return false;
  std::vector<BYTE> buffer(ReadPieceSize);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer.data(), ReadPieceSize, &got, nullptr)) return false;
    // A successful read of zero bytes is the end of the file, the only way this loop returns true.
    if (got == 0) return true;
    if (!CryptHashData(hash, buffer.data(), got, 0)) return false;
  }
}

// Feeds bytes into hash in pieces of at most 1 GiB (CryptHashData takes a 32-bit length).
bool HashBytesInto(HCRYPTHASH hash, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    // Example: 3 GiB of bytes go in as three calls of 0x40000000 bytes each; an empty text makes
    // no call, so the hash is that of no bytes.
    const std::size_t piece = bytes.size() - done > 0x40000000 ? 0x40000000 : bytes.size() - done;
    if (!CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data() + done),
                       static_cast<DWORD>(piece), 0))
      return false;
    done += piece;
  }
  return true;
}

// A fresh SHA-256 hash given to feed; the 32-byte digest, or "" on any failure.
template <typename Feed>
std::string DigestOf(Feed feed) {
  HCRYPTPROV provider = 0;
  // A verify-only context needs no key container; without the provider the result is the empty
  // text.
  if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
    return std::string();
  std::string digest;
  HCRYPTHASH hash = 0;
  if (CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
    BYTE value[DigestSize] = {};
    DWORD size = sizeof value;
    // The digest is kept only when feeding, reading the value and its 32-byte size all succeed;
    // otherwise it stays empty.
    if (feed(hash) && CryptGetHashParam(hash, HP_HASHVAL, value, &size, 0) && size == DigestSize)
      digest.assign(reinterpret_cast<const char*>(value), DigestSize);
    CryptDestroyHash(hash);
  }
  // The hash is destroyed before the provider it came from is released.
  CryptReleaseContext(provider, 0);
  return digest;
}

std::string HexOf(const BYTE* bytes, std::size_t count) {
  const char digits[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < count; ++i) {
    hex += digits[bytes[i] >> 4];
    hex += digits[bytes[i] & 15];
  }
  return hex;
}

bool IsHexDigits(const std::string& text) {
  for (char ch : text)
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F')))
      return false;
  return true;
}

}  // namespace

std::string FileSha256Hex(const std::string& path) {
  const std::string digest = DigestOf([&](HCRYPTHASH hash) { return HashFileInto(hash, path); });
  // An empty digest gives empty hex, so every failure reaches the caller as "".
  return HexOf(reinterpret_cast<const BYTE*>(digest.data()), digest.size());
}

std::string Sha256Of(const std::string& bytes) {
  return DigestOf([&](HCRYPTHASH hash) { return HashBytesInto(hash, bytes); });
}

std::string Sha256HexOf(const std::string& bytes) {
  const std::string digest = Sha256Of(bytes);
  return HexOf(reinterpret_cast<const BYTE*>(digest.data()), digest.size());
}

bool SameSha256Hex(const std::string& expected, const std::string& actual) {
  // Each side must be 64 characters, twice the 32-byte digest, which is why "" never matches.
  if (expected.size() != DigestSize * 2 || actual.size() != DigestSize * 2) return false;
  if (!IsHexDigits(expected) || !IsHexDigits(actual)) return false;
  // Upper-casing both sides makes "AB" and "ab" digits compare equal.
  return UpperCase(expected) == UpperCase(actual);
}

}  // namespace kv
