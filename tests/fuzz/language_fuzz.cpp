// Fuzz target for the language table of a package: choosing the block for a locale
// and the lookups of its texts, character set, font size and font name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/language.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes pick the user's primary language; the rest is the table.
  const int primary = bytes[0] | ((bytes[1] & 0x03) << 8);
  const std::string table(reinterpret_cast<const char*>(bytes) + 2, size - 2);
  const std::string block = kv::ChooseLanguageBlock(table, primary);
  (void)kv::LangIdToName(primary);
  (void)kv::LangCharset(block);
  (void)kv::LangFontSize(block);
  (void)kv::LangFontName(block);
  for (const char* key : {"s0", "s7", "s12", "BtnText", "Error", "Confirm", "Attention"})
    (void)kv::DefaultLangText(key);
  return 0;
}
