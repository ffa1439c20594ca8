/*
 * Resolves a name to the form the file system uses: GetFullPathNameA makes it full,
 * GetLongPathNameA turns 8.3 aliases into long names for the longest leading part that exists, and
 * two names match when their resolved forms agree with case ignored.
 */
#include "system/path_identity_win.h"

#include <windows.h>

#include "system/text.h"

namespace kv {
namespace {

std::string FullPath(const std::string& path) {
  std::string buffer(MAX_PATH, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD n = GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), &buffer[0],
                                     nullptr);
    if (n == 0) return "";
    if (n < buffer.size()) return buffer.substr(0, n);
    buffer.assign(n + 1, '\0');
  }
  return "";
}

// The long form of the longest existing leading part of path; the rest as given.
std::string LongForm(const std::string& path) {
  std::string head = path, tail;
  while (!head.empty()) {
    std::string buffer(MAX_PATH, '\0');
    DWORD n = GetLongPathNameA(head.c_str(), &buffer[0], static_cast<DWORD>(buffer.size()));
    if (n >= buffer.size()) {
      buffer.assign(n + 1, '\0');
      n = GetLongPathNameA(head.c_str(), &buffer[0], static_cast<DWORD>(buffer.size()));
    }
    if (n > 0 && n < buffer.size()) return buffer.substr(0, n) + tail;
    const std::size_t cut = head.find_last_of('\\');
    // Stops before cutting into the root: in "C:\x" the backslash sits at 2, below 3, so the path
    // comes back as given.
    if (cut == std::string::npos || cut < 3) return path;
    tail = head.substr(cut) + tail;
    head.resize(cut);
  }
  return path;
}

}  // namespace

std::string ResolvedPath(const std::string& path) {
  if (Trim(path).empty()) return "";
  const std::string full = FullPath(ReplaceChar(path, '/', '\\'));
  return full.empty() ? "" : LongForm(full);
}

bool SameResolvedPath(const std::string& first, const std::string& second) {
  const std::string a = ResolvedPath(first), b = ResolvedPath(second);
  // Two names that both fail to resolve never count as the same.
  return !a.empty() && UpperCase(a) == UpperCase(b);
}

}  // namespace kv
