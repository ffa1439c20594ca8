// Fuzz target for the transfer's header rules: Content-Range answers, the server's
// Last-Modified date fields, partial-file names, credential masking and the check
// that tells an HTML error page from the wanted file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "transfer/http_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 16) return 0;
  // 16 bytes of numbers (done, total as signed 64-bit), then the text.
  std::int64_t done = 0, total = 0;
  std::memcpy(&done, bytes, 8);
  std::memcpy(&total, bytes + 8, 8);
  const std::string text(reinterpret_cast<const char*>(bytes) + 16, size - 16);

  (void)kv::ContentRangeMatches(text, done, total);
  (void)kv::ClassifyHttpStatus(static_cast<std::uint32_t>(done));
  (void)kv::PackedServerDate(static_cast<int>(done), static_cast<int>(done >> 32),
                             static_cast<int>(total), static_cast<int>(total >> 16),
                             static_cast<int>(total >> 32), static_cast<int>(total >> 48));
  (void)kv::PartialFileName(text, total, static_cast<std::uint32_t>(done));
  (void)kv::IsPartialFileNameOf("Full.exe", text);
  (void)kv::MaskUrlCredentials(text);
  (void)kv::CheckHttpErrorPage(text, text, "initial", true);
  if (total > 0) {
    const std::int64_t chunk = kv::ChunkSize(total);
    (void)kv::ProgressMaximum(total, chunk);
    (void)kv::ProgressPosition(done < 0 ? 0 : done, chunk);
  }
  return 0;
}
