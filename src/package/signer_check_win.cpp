// The signer check: WinTrust's answer and the pin comparison, one verdict.
#include "package/signer_check_win.h"

#include "package/signer_pins.h"
#include "system/text.h"

namespace kv {

// Default text for a refused file, to be used when the language gives no "BadSignature" text.
const char BadSignatureDefault[] = "Bad signature";

namespace {

// Short reason placed in the refused-file log line; the empty string after the switch is reached
// only for a value outside the enum.
const char* VerdictText(SignerVerdict verdict) {
  switch (verdict) {
    case SignerVerdict::Accepted: return "accepted";
    case SignerVerdict::NotSigned: return "not signed";
    case SignerVerdict::BadSignature: return "signature does not hold";
    case SignerVerdict::OtherSigner: return "signer not pinned";
    case SignerVerdict::CannotCheck: return "cannot be checked";
  }
  return "";
}

}  // namespace

SignerCheck CheckSigner(const HeldFile& file, const std::string& path, const std::string& pins) {
  SignerCheck check;
  // A file not held open keeps the default verdict CannotCheck and empty facts, so WinTrust is
  // never asked about it.
  if (!file.IsOpen()) return check;
  check.facts = AuthenticodeSigner(file, path);
  switch (check.facts.answer) {
    case TrustAnswer::NoWinTrust: check.verdict = SignerVerdict::CannotCheck; break;
    case TrustAnswer::NotSigned: check.verdict = SignerVerdict::NotSigned; break;
    case TrustAnswer::Refused: check.verdict = SignerVerdict::BadSignature; break;
    // Only a signature WinTrust accepts reaches the pin comparison; a valid signature whose key is
    // not among the pins gives OtherSigner.
    case TrustAnswer::Trusted:
      check.verdict = SignerPinListed(pins, check.facts.fingerprint) ? SignerVerdict::Accepted
                                                                     : SignerVerdict::OtherSigner;
      break;
  }
  return check;
}

std::string RefusedSignerLogText(const SignerCheck& check, const std::string& fileName,
                                 const std::string& pins) {
  // The trust code is cast to 32-bit unsigned so a negative code prints in hex, e.g. -1 becomes
  // 0xFFFFFFFF.
  const std::string code = "0x" + HexDigits(static_cast<std::uint32_t>(check.facts.trustCode), 8);
  return "Bad signature: " + fileName + ": " + VerdictText(check.verdict) + " (WinVerifyTrust " +
         code + ", signer key " +
         (check.facts.fingerprint.empty() ? std::string("unknown") : check.facts.fingerprint) +
         ", pinned " + pins + ")";
}

}  // namespace kv
