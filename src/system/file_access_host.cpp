// Host file access through stdio (the builder, the tests and the fuzzers).
#include <sys/stat.h>

#include <cstdio>

#include "system/file_access.h"

namespace kv {

ReadHandle OpenForReading(const std::string& path) {
  if (!FileIsThere(path)) return nullptr;
  return std::fopen(path.c_str(), "rb");
}

std::int64_t ReadHandleSize(ReadHandle file) {
  if (!file) return -1;
  struct stat info;
  if (fstat(fileno(static_cast<FILE*>(file)), &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

std::int64_t ReadHandleAt(ReadHandle file, std::int64_t offset, void* buffer, std::int64_t count) {
  if (!file || offset < 0 || count <= 0) return 0;
  FILE* stream = static_cast<FILE*>(file);
  // Sequential reads (the checksum's) keep the stream's buffer: no seek needed.
  if (ftello(stream) != static_cast<off_t>(offset) &&
      fseeko(stream, static_cast<off_t>(offset), SEEK_SET) != 0) {
    return 0;
  }
  return static_cast<std::int64_t>(std::fread(buffer, 1, static_cast<std::size_t>(count), stream));
}

void CloseReading(ReadHandle file) {
  if (file) std::fclose(static_cast<FILE*>(file));
}

bool FileIsThere(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace kv
