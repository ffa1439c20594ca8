// Signer pins and source rules of a package that asks for authenticity: the pins are
// SHA-256 fingerprints of a signer certificate's SubjectPublicKeyInfo (so a renewed
// certificate on the same key still matches), stored comma-separated in the update
// and web blocks. No state. Used by kavrin-pack (manifest values), the web stub and
// the agent (the signer check and https-only sources).
#pragma once

#include <string>
#include <vector>

namespace kv {

// A manifest's SignerPin value as stored: each fingerprint 64 hex digits (colons and
// spaces between them allowed), lower-cased, joined with ","; false with a reason.
bool NormalSignerPins(const std::string& text, std::string& pins, std::string& error);
// The fingerprints of a stored pin field.
std::vector<std::string> SignerPinList(const std::string& pins);
// fingerprint (64 hex digits) is one of the stored pins; "" never matches.
bool SignerPinListed(const std::string& pins, const std::string& fingerprint);

// An address that may be used when a package requires https: it begins with "https://".
bool IsHttpsAddress(const std::string& address);
// Whether a source named by an INFO file or the descriptor may be used: anything when
// https is not required; otherwise only https addresses (no folder, drive or UNC path).
bool SourceAllowed(const std::string& source, bool requireHttps);

}  // namespace kv
