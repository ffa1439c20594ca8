// The signed-INFO check of the agent's INFO download: the signature fetched from the INFO
// file's own source (folder or web, in memory) and verified with CNG. No state. Used by
// DownloadFileAU (kind INFO) when the package holds an InfoKey.
#pragma once

#include <string>

#include "agent/info_signature.h"

namespace kv {

// base: the folder or address the INFO file came from; localSource: it was a folder.
InfoSignatureVerdict CheckInfoSignature(const std::string& infoKeyHex, const std::string& content,
                                        const std::string& base, const std::string& name,
                                        bool localSource);

}  // namespace kv
