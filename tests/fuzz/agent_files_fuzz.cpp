// Fuzz target for what the agent reads from its INFO, ORIGINAL and INFORM files and
// its override texts: every key's value rules, the INFORM file's split and web
// address test, the override list, and the file names the INFO file gives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "agent/inform_file.h"
#include "agent/update_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(bytes), size);
  for (int i = 0; i < static_cast<int>(kv::InfoKey::Count); ++i) {
    const kv::AgentKey& key = kv::InfoKeyDef(static_cast<kv::InfoKey>(i));
    (void)kv::IntegerValue(key, text);
    (void)kv::FlagValue(key, text);
  }
  for (int i = 0; i < static_cast<int>(kv::OriginalKey::Count); ++i)
    (void)kv::IntegerValue(kv::OriginalKeyDef(static_cast<kv::OriginalKey>(i)), text);
  (void)kv::FlagText(text);

  const kv::InformFileParts parts = kv::SplitInformFile(text);
  (void)kv::IsWebAddress(parts.content);
  (void)kv::IsWebAddress(text);

  kv::DecodeOverrides(text);
  (void)kv::EncodeOverrides();
  kv::ResetUpdateOverrides();

  const std::vector<std::string> own = {"Agent.exe", "X_Agent.exe", "Product.info"};
  (void)kv::AgentFileNameFromInfo(text, own);
  (void)kv::IsRefusedAgentFileName(text, own);
  (void)kv::InfoFilePathFor("C:\\Agent\\", text);
  (void)kv::OriginalFilePathFor("C:\\Agent\\", text);
  return 0;
}
