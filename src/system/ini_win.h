// INI files through the system's profile functions: the agent's INFO and ORIGINAL
// files are read and written only here. No state: the system opens and closes the
// file on every call. Used by the agent's files, schedule, update and inform flows.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

// Longest INI text read (bytes, terminator included); longer texts are cut.
constexpr unsigned IniBufferSize = 10241;

// Writes value under section/key; empty texts are written as empty texts, so
// nothing is ever deleted. False when the file cannot be written.
bool WriteIniString(const std::string& file, const std::string& section,
                    const std::string& key, const std::string& value);
// The decimal text of value through WriteIniString.
bool WriteIniInt(const std::string& file, const std::string& section,
                 const std::string& key, std::int64_t value);

// The stored text, or defaultValue for a missing file, section or key.
std::string ReadIniString(const std::string& file, const std::string& section,
                          const std::string& key, const std::string& defaultValue);
// The stored text read as a signed 64-bit number (decimal, or hex after "$", "x"
// or "0x"), or defaultValue when it is missing or not a number ("12abc").
std::int64_t ReadIniInt(const std::string& file, const std::string& section,
                        const std::string& key, std::int64_t defaultValue);

}  // namespace kv
