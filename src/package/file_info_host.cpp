// Host stand-in for the cluster size: the file system's block size.
#include <sys/statvfs.h>

#include "package/file_info.h"

namespace kv {

std::uint32_t ClusterSize(const std::string& path) {
  struct statvfs info;
  if (statvfs(path.c_str(), &info) != 0) return 0;
  return static_cast<std::uint32_t>(info.f_bsize);
}

}  // namespace kv
