// CNG's ECDSA P-256: the public key imported as a BCRYPT_ECCPUBLIC_BLOB (header, X, Y).
#include "system/ecdsa_win.h"

#include <windows.h>
#include <bcrypt.h>

#include "system/folders_win.h"
#include "system/system_libraries_win.h"
#include "system/utils_win.h"

namespace kv {
namespace {

using OpenProc = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE*, LPCWSTR, LPCWSTR, ULONG);
using ImportProc = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_KEY_HANDLE, LPCWSTR,
                                     BCRYPT_KEY_HANDLE*, PUCHAR, ULONG, ULONG);
using VerifyProc = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE, VOID*, PUCHAR, ULONG, PUCHAR, ULONG, ULONG);
using DestroyKeyProc = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE);
using CloseProc = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, ULONG);

struct CngEntries {
  OpenProc open = nullptr;
  ImportProc import = nullptr;
  VerifyProc verify = nullptr;
  DestroyKeyProc destroyKey = nullptr;
  CloseProc close = nullptr;
  bool Complete() const { return open && import && verify && destroyKey && close; }
};

// Binds on the first call only, like WinTrust. Every later call returns the same entries, nulls
// included, and Complete reports any gap.
const CngEntries& Cng() {
  static CngEntries entries;
  static bool bound = false;
  if (!bound) {
    bound = true;
    auto proc = [](const char* name) { return SystemLibraryProc("bcrypt.dll", name); };
    entries.open = reinterpret_cast<OpenProc>(proc("BCryptOpenAlgorithmProvider"));
    entries.import = reinterpret_cast<ImportProc>(proc("BCryptImportKeyPair"));
    entries.verify = reinterpret_cast<VerifyProc>(proc("BCryptVerifySignature"));
    entries.destroyKey = reinterpret_cast<DestroyKeyProc>(proc("BCryptDestroyKey"));
    entries.close = reinterpret_cast<CloseProc>(proc("BCryptCloseAlgorithmProvider"));
  }
  return entries;
}

constexpr ULONG P256Bytes = 32;

}  // namespace

EcdsaAnswer VerifyEcdsaP256(const std::string& point, const std::string& digest,
                            const std::string& signature) {
  const CngEntries& cng = Cng();
  if (!cng.Complete()) return EcdsaAnswer::NoCng;
  // P-256 fixes every size: 64-byte X||Y, a 32-byte digest and a 64-byte r||s. Any other length is
  // Invalid without calling CNG.
  if (point.size() != 2 * P256Bytes || digest.size() != P256Bytes ||
      signature.size() != 2 * P256Bytes)
    return EcdsaAnswer::Invalid;

  BCRYPT_ALG_HANDLE algorithm = nullptr;
  // Any nonzero status counts as failure. The system cannot check, so the answer is NoCng, not
  // Invalid.
  if (cng.open(&algorithm, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0) != 0) return EcdsaAnswer::NoCng;
  // The blob starts with room for the header: two ULONGs, 8 bytes. With the 64 point bytes
  // appended it is 72 bytes long.
  std::string blob(sizeof(BCRYPT_ECCKEY_BLOB), '\0');
  // The magic marks a P-256 public key; cbKey is the length of one coordinate, 32.
  BCRYPT_ECCKEY_BLOB header = {BCRYPT_ECDSA_PUBLIC_P256_MAGIC, P256Bytes};
  blob.replace(0, sizeof header, reinterpret_cast<const char*>(&header), sizeof header);
  blob += point;
  BCRYPT_KEY_HANDLE key = nullptr;
  // The answer stays Invalid when the import or the verify call fails.
  EcdsaAnswer answer = EcdsaAnswer::Invalid;
  if (cng.import(algorithm, nullptr, BCRYPT_ECCPUBLIC_BLOB, &key,
                 reinterpret_cast<PUCHAR>(&blob[0]), static_cast<ULONG>(blob.size()), 0) == 0) {
    std::string digestCopy = digest, signatureCopy = signature;  // CNG takes non-const pointers
    if (cng.verify(key, nullptr, reinterpret_cast<PUCHAR>(&digestCopy[0]), P256Bytes,
                   reinterpret_cast<PUCHAR>(&signatureCopy[0]), 2 * P256Bytes, 0) == 0)
      answer = EcdsaAnswer::Valid;
    // The key is destroyed before its provider is closed, and close runs on every path once the
    // open has succeeded.
    cng.destroyKey(key);
  }
  cng.close(algorithm, 0);
  return answer;
}

}  // namespace kv
