// Fuzz target for kavrin-pack's manifest reader: sections, keys, quoting, comments,
// language sections and every error it reports with a line number.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "kavrin-pack/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  // The reader takes a path: the bytes go into a file of this process's own.
  static const std::string path = "/tmp/kavrin_manifest_fuzz_" + std::to_string(getpid()) + ".ini";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(bytes, 1, size, file);
  std::fclose(file);
  kv::pack::Manifest manifest;
  std::string error;
  if (kv::pack::ReadManifest(path, manifest, error)) {
    for (const char* name : {"Setup", "Files", "Update", "Web"})
      (void)kv::pack::FindEntry(kv::pack::FindSection(manifest, name), "Run");
  }
  bool flag = false;
  (void)kv::pack::ParseBool(std::string(reinterpret_cast<const char*>(bytes), size), flag);
  return 0;
}
