// Registry reads (never writes): a key is named by one text holding the root and
// the subkey path. No state: each read opens and closes its key. Used by disk
// spanning, the agent's test mode, the machine facts and the folder variables.
#pragma once

#include <windows.h>

#include <string>

#include "system/registry.h"

namespace kv {

// Longest value read (bytes); a larger value gives the caller's default.
constexpr DWORD RegBufferSize = 10241;

// Root key for a root name or abbreviation ("HKLM"); any other name gives
// HKEY_CURRENT_USER.
HKEY RegRootKey(const std::string& name);
HKEY RegRootKeyOf(RegRoot root);

// Root key and subkey of a path such as "HKEY_LOCAL_MACHINE\SOFTWARE\X".
struct RegKeyPath {
  HKEY root;
  std::string subkey;
};
RegKeyPath SplitRegPath(const std::string& path);

// The value as text (DWORD as unsigned decimal, MULTI_SZ with "<0>" between its
// strings, other data up to its first NUL); defaultValue when the key cannot be
// opened or the value is missing or larger than RegBufferSize. The empty value
// name reads the key's default value. Plain KEY_READ: a 32-bit build sees the
// 32-bit view.
std::string ReadRegValue(const std::string& path, const std::string& valueName,
                         const std::string& defaultValue);

}  // namespace kv
