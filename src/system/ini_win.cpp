#include "system/ini_win.h"

#include <windows.h>

#include <vector>

#include "system/file_access.h"
#include "system/replace_file_win.h"
#include "system/switches.h"

namespace kv {

bool WriteIniString(const std::string& file, const std::string& section,
                    const std::string& key, const std::string& value) {
  // The change is made in a copy that then replaces the file in one step: a full disk
  // leaves the old file whole instead of a part of it.
  const std::string copy = ReplacementNameFor(file);
  if (FileIsThere(file) && !CopyFileA(file.c_str(), copy.c_str(), FALSE)) return false;
  // Every argument is passed as a text, never as nullptr: nullptr would delete
  // the key or the whole section.
  const bool written = WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(),
                                                  copy.c_str()) != FALSE;
  // All nullptr: the system writes out what it may still hold of the copy.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, copy.c_str());
  if (!written) {
    DeleteFileA(copy.c_str());
    return false;
  }
  return MoveReplacementIntoPlace(copy, file);
}

bool WriteIniInt(const std::string& file, const std::string& section,
                 const std::string& key, std::int64_t value) {
  return WriteIniString(file, section, key, std::to_string(value));
}

std::string ReadIniString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& defaultValue) {
  std::vector<char> buffer(IniBufferSize, '\0');
  const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(),
                                                defaultValue.c_str(), buffer.data(),
                                                IniBufferSize, file.c_str());
  return std::string(buffer.data(), length < IniBufferSize ? length : IniBufferSize - 1);
}

std::int64_t ReadIniInt(const std::string& file, const std::string& section,
                        const std::string& key, std::int64_t defaultValue) {
  std::int64_t value = defaultValue;
  const std::string text = ReadIniString(file, section, key, std::to_string(defaultValue));
  return TextToInt64(text, value) ? value : defaultValue;
}

}  // namespace kv
