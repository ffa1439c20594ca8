// Authenticode through the system's WinTrust: whether a file's signature holds and whose
// key signed it, and a file held open so that it cannot change between that check and its
// use. State: WinTrust's entry points, bound once from the system folder (a system
// without it refuses every file). Used by the web stub and the agent's update run.
#pragma once

#include <windows.h>

#include <string>

#include "system/handles_win.h"

namespace kv {

// A file opened for reading with writes and deletion denied to everyone, closed when the
// object goes: while it is held, the name keeps naming the bytes that were checked.
class HeldFile {
 public:
  HeldFile() = default;
  explicit HeldFile(const std::string& path);

  bool IsOpen() const { return static_cast<bool>(file_); }
  HANDLE Handle() const { return file_.get(); }
  void Close() { file_.reset(); }

 private:
  UniqueHandle file_;
};

enum class TrustAnswer {
  Trusted,       // WinVerifyTrust accepted the signature
  NotSigned,     // TRUST_E_NOSIGNATURE and the like: no signature at all
  Refused,       // a signature is there but does not hold (changed bytes, bad certificate)
  NoWinTrust,    // the system has no WinTrust: nothing can be checked
};

struct SignerFacts {
  TrustAnswer answer = TrustAnswer::NoWinTrust;
  long trustCode = 0;       // WinVerifyTrust's result
  std::string fingerprint;  // SHA-256 (hex) of the signer's SubjectPublicKeyInfo; "" unknown
};

// Verifies the held file's Authenticode signature (path names it for WinTrust) and reads
// the first signer's key fingerprint.
SignerFacts AuthenticodeSigner(const HeldFile& file, const std::string& path);

}  // namespace kv
