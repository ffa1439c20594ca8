// Win32 file access: shared for reading, writing and deletion, so that a setup file
// being read never blocks another process (an updater replacing it, a virus scanner).
#include <windows.h>

#include "system/file_access.h"

namespace kv {

ReadHandle OpenForReading(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

std::int64_t ReadHandleSize(ReadHandle file) {
  LARGE_INTEGER size;
  if (!file || !GetFileSizeEx(file, &size)) return -1;
  return size.QuadPart;
}

std::int64_t ReadHandleAt(ReadHandle file, std::int64_t offset, void* buffer, std::int64_t count) {
  if (!file || offset < 0 || count <= 0) return 0;
  std::int64_t done = 0;
  char* out = static_cast<char*>(buffer);
  while (done < count) {
    const std::int64_t left = count - done;
    const DWORD piece = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    // The offset rides in the OVERLAPPED record: one call per piece, no separate seek.
    OVERLAPPED at = {};
    const auto position = static_cast<std::uint64_t>(offset + done);
    at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    DWORD got = 0;
    if (!ReadFile(file, out + done, piece, &got, &at) || got == 0) break;
    done += got;
  }
  return done;
}

void CloseReading(ReadHandle file) {
  if (file) CloseHandle(file);
}

bool FileIsThere(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace kv
