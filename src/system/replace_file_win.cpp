/*
 * Writes new contents to a sibling file named by process and thread id, then moves it over the
 * target. A failed write or move deletes the sibling, and the target stays as it was.
 */
#include "system/replace_file_win.h"

#include <windows.h>

#include "system/files_win.h"

namespace kv {

std::string ReplacementNameFor(const std::string& path) {
  // For "C:\a\INFO", process 1200 and thread 34, this gives "C:\a\INFO.new1200_34".
  return path + ".new" + std::to_string(GetCurrentProcessId()) + "_" +
         std::to_string(GetCurrentThreadId());
}

bool MoveReplacementIntoPlace(const std::string& replacement, const std::string& path) {
  // With write-through, the call returns only once the move has been flushed to disk.
  // Replace-existing lets it overwrite path.
  if (MoveFileExA(replacement.c_str(), path.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  DeleteFileA(replacement.c_str());
  return false;
}

bool ReplaceFileContents(const std::string& path, const std::string& data) {
  const std::string replacement = ReplacementNameFor(path);
  if (!WriteStringToFile(replacement, data)) {
    DeleteFileA(replacement.c_str());
    return false;
  }
  return MoveReplacementIntoPlace(replacement, path);
}

}  // namespace kv
