// Host file access through stdio (the builder, the tests and the fuzzers).
#include <sys/stat.h>
#include <unistd.h>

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
  // Positioned reads: one system call per piece, no seek (the checksum reads 4 KiB at a time).
  const int fd = fileno(static_cast<FILE*>(file));
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd, static_cast<char*>(buffer) + done, static_cast<std::size_t>(count - done),
                            static_cast<off_t>(offset + done));
    if (n <= 0) break;
    done += n;
  }
  return done;
}

void CloseReading(ReadHandle file) {
  if (file) std::fclose(static_cast<FILE*>(file));
}

bool FileIsThere(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace kv
