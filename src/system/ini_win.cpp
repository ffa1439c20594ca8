#include "system/ini_win.h"

#include <windows.h>

#include <vector>

#include "system/switches.h"

namespace kv {

bool WriteIniString(const std::string& file, const std::string& section,
                    const std::string& key, const std::string& value) {
  // Every argument is passed as a text, never as nullptr: nullptr would delete
  // the key or the whole section.
  return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(),
                                    file.c_str()) != FALSE;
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
