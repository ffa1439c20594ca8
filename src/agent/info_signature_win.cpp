// Signed INFO files: fetching <name>.sig beside the INFO file and CNG's verification.
#include "agent/info_signature_win.h"

#include <windows.h>

#include "transfer/http_win.h"
#include "system/ecdsa_win.h"
#include "system/files_win.h"
#include "system/sha256_win.h"

namespace kv {
namespace {

// Far above any DER or raw P-256 signature; a bigger file is not one.
constexpr std::size_t MaxSignatureBytes = 1024;

// The signature file is joined to the base with "\" for a folder and "/" for a web source.
std::string FetchSignature(const std::string& base, const std::string& name, bool localSource) {
  const std::string sigName = name + ".sig";
  std::string content, errorText;
  if (localSource) {
    content = ReadFileToString(base + "\\" + sigName, MaxSignatureBytes + 1);
  } else {
    HTTP_DownloadFile_Incremental(nullptr, base + "/" + sigName, "", content, nullptr, errorText);
    // A download error, or content judged to be an HTTP error page, empties the text, which
    // PrepareInfoSignature then reports as Missing.
    if (!errorText.empty() || !CheckHttpErrorPage("", content, base, "", false).empty())
      content.clear();
  }
  // Content over the limit becomes a single zero byte rather than empty, so it counts as a present
  // but unusable signature instead of a missing one.
  return content.size() > MaxSignatureBytes ? std::string(1, '\0') : content;
}

}  // namespace

// The key is checked before anything is fetched, so no .sig request is made for a package without
// a key. Any verdict other than Accepted from the preparation is returned unchanged. Only then is
// the content hashed and verified.
InfoSignatureVerdict CheckInfoSignature(const std::string& infoKeyHex, const std::string& content,
                                        const std::string& base, const std::string& name,
                                        bool localSource) {
  if (infoKeyHex.empty()) return InfoSignatureVerdict::NotRequired;
  std::string point, raw;
  const InfoSignatureVerdict prepared =
      PrepareInfoSignature(infoKeyHex, FetchSignature(base, name, localSource), point, raw);
  if (prepared != InfoSignatureVerdict::Accepted) return prepared;
  const std::string digest = Sha256Of(content);
  // An empty digest means hashing was not possible here, which is treated like a missing CNG: the
  // file is refused.
  if (digest.empty()) return InfoSignatureVerdict::NoCng;
  switch (VerifyEcdsaP256(point, digest, raw)) {
    case EcdsaAnswer::Valid: return InfoSignatureVerdict::Accepted;
    case EcdsaAnswer::NoCng: return InfoSignatureVerdict::NoCng;
    // Invalid drops through to the final return, as does any answer outside the three listed.
    case EcdsaAnswer::Invalid: break;
  }
  return InfoSignatureVerdict::Invalid;
}

}  // namespace kv
