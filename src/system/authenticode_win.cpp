// WinTrust bound at run time from the system folder: the stub still starts where the
// library is missing, and a planted wintrust.dll beside it is never loaded.
#include "system/authenticode_win.h"

#include <softpub.h>
#include <wintrust.h>

#include <vector>

#include "system/folders_win.h"
#include "system/sha256_win.h"
#include "system/signature_formats.h"
#include "system/system_libraries_win.h"
#include "system/utils_win.h"

namespace kv {
namespace {

using VerifyTrustProc = LONG(WINAPI*)(HWND, GUID*, LPVOID);
using ProvDataProc = CRYPT_PROVIDER_DATA*(WINAPI*)(HANDLE);
using ProvSignerProc = CRYPT_PROVIDER_SGNR*(WINAPI*)(CRYPT_PROVIDER_DATA*, DWORD, BOOL, DWORD);

struct WinTrustEntries {
  VerifyTrustProc verify = nullptr;
  ProvDataProc provData = nullptr;
  ProvSignerProc signer = nullptr;
  bool Complete() const { return verify && provData && signer; }
};

// Binds the three entry points on the first call only. Because bound is set before binding, a
// missing library or entry is not retried later. A null entry stays null, and Complete then
// reports false.
const WinTrustEntries& WinTrust() {
  static WinTrustEntries entries;
  static bool bound = false;
  if (!bound) {
    bound = true;
    const char* const library = "wintrust.dll";
    entries.verify = reinterpret_cast<VerifyTrustProc>(SystemLibraryProc(library, "WinVerifyTrust"));
    entries.provData = reinterpret_cast<ProvDataProc>(
        SystemLibraryProc(library, "WTHelperProvDataFromStateData"));
    entries.signer = reinterpret_cast<ProvSignerProc>(
        SystemLibraryProc(library, "WTHelperGetProvSignerFromChain"));
  }
  return entries;
}

// Zero maps to Trusted. The three codes for no signature, an unknown subject form or an unknown
// provider map to NotSigned. Every other code maps to Refused, including failures of the check
// itself.
TrustAnswer AnswerOf(LONG code) {
  if (code == ERROR_SUCCESS) return TrustAnswer::Trusted;
  if (code == static_cast<LONG>(TRUST_E_NOSIGNATURE) ||
      code == static_cast<LONG>(TRUST_E_SUBJECT_FORM_UNKNOWN) ||
      code == static_cast<LONG>(TRUST_E_PROVIDER_UNKNOWN))
    return TrustAnswer::NotSigned;
  return TrustAnswer::Refused;
}

// Fingerprint of the first signer's key, read while WinTrust's state is open.
std::string SignerFingerprint(const WinTrustEntries& trust, HANDLE state) {
  // Both the provider data and the signer are read from the still-open verify state. A null at any
  // step, or an empty chain, yields "", which means unknown.
  CRYPT_PROVIDER_DATA* data = trust.provData(state);
  if (!data) return "";
  CRYPT_PROVIDER_SGNR* signer = trust.signer(data, 0, FALSE, 0);
  if (!signer || signer->csCertChain == 0 || !signer->pasCertChain ||
      !signer->pasCertChain[0].pCert)
    return "";
  // Element 0 of the signer's chain is the signing certificate itself; its encoded bytes are
  // copied for the parser.
  const CERT_CONTEXT* certificate = signer->pasCertChain[0].pCert;
  const std::string encoded(reinterpret_cast<const char*>(certificate->pbCertEncoded),
                            certificate->cbCertEncoded);
  std::string publicKeyInfo;
  if (!CertificatePublicKeyInfo(encoded, publicKeyInfo)) return "";
  // The hash covers only the public key info, so a certificate reissued for the same key keeps the
  // same fingerprint.
  return Sha256HexOf(publicKeyInfo);
}

}  // namespace

// FILE_SHARE_READ alone lets other readers in, but any open for writing or deletion fails while
// this handle lives.
HeldFile::HeldFile(const std::string& path)
    : file_(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr)) {}

SignerFacts AuthenticodeSigner(const HeldFile& file, const std::string& path) {
  SignerFacts facts;
  const WinTrustEntries& trust = WinTrust();
  // Without WinTrust, or with an unopened file, facts keeps its defaults: NoWinTrust, code 0 and
  // no fingerprint.
  if (!trust.Complete() || !file.IsOpen()) return facts;

  const std::wstring widePath = WideText(path);
  WINTRUST_FILE_INFO fileInfo = {};
  fileInfo.cbStruct = sizeof fileInfo;
  fileInfo.pcwszFilePath = widePath.c_str();
  // Handing over the held handle makes WinTrust check the same open file whose bytes are used
  // afterwards.
  fileInfo.hFile = file.Handle();
  WINTRUST_DATA data = {};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  // No revocation lookup is made, so the check never waits on the network.
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &fileInfo;
  // VERIFY leaves the state open after the call so the signer can be read from it. The state must
  // then be closed by a second call with the CLOSE action.
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;

  // INVALID_HANDLE_VALUE as the window means no interactive user, so no UI appears.
  const LONG code = trust.verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  facts.trustCode = code;
  facts.answer = AnswerOf(code);
  // The state is read and closed whatever the code is, so a Refused answer can still carry a
  // fingerprint.
  if (data.hWVTStateData) {
    facts.fingerprint = SignerFingerprint(trust, data.hWVTStateData);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    trust.verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  }
  return facts;
}

}  // namespace kv
