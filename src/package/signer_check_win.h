// The signer check of a setup file that a pinned package is about to run: WinTrust must
// accept the signature and the signer's key must be one of the package's pins. No state.
// Used by the web stub (WebBlock pins) and the agent's update run (UpdateBlock pins).
#pragma once

#include <string>

#include "system/authenticode_win.h"

namespace kv {

extern const char BadSignatureDefault[];  // language key "BadSignature": "Bad signature"

enum class SignerVerdict {
  Accepted,      // signature holds and the signer's key is pinned
  NotSigned,     // the file carries no signature
  BadSignature,  // a signature that does not hold (a byte changed after signing, ...)
  OtherSigner,   // a valid signature by a key that is not pinned
  CannotCheck,   // WinTrust is missing or the file could not be held open
};

struct SignerCheck {
  SignerVerdict verdict = SignerVerdict::CannotCheck;
  SignerFacts facts;
};

// Checks the held file (path names it) against the comma-separated pins.
SignerCheck CheckSigner(const HeldFile& file, const std::string& path, const std::string& pins);
// One log line on a refused file: why, WinTrust's code, the signer's and the pinned keys.
std::string RefusedSignerLogText(const SignerCheck& check, const std::string& fileName,
                                 const std::string& pins);

}  // namespace kv
