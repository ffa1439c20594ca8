/*
 * Maps the root enum to the system's predefined key handles and reads single values. The path text
 * is split by registry.cpp's rules, and the key is opened for reading. The value is queried into a
 * buffer of RegBufferSize bytes and turned into text by RegValueText.
 */
#include "system/registry_win.h"

#include <vector>

#include "system/handles_win.h"

namespace kv {

HKEY RegRootKeyOf(RegRoot root) {
  switch (root) {
    case RegRoot::ClassesRoot: return HKEY_CLASSES_ROOT;
    case RegRoot::LocalMachine: return HKEY_LOCAL_MACHINE;
    case RegRoot::Users: return HKEY_USERS;
    case RegRoot::CurrentConfig: return HKEY_CURRENT_CONFIG;
    case RegRoot::DynData: return HKEY_DYN_DATA;
    case RegRoot::CurrentUser: break;
  }
  // CurrentUser, and any value outside the enum, gives HKEY_CURRENT_USER.
  return HKEY_CURRENT_USER;
}

HKEY RegRootKey(const std::string& name) { return RegRootKeyOf(RegRootOfName(name)); }

RegKeyPath SplitRegPath(const std::string& path) {
  const RegPath split = SplitRegPathText(path);
  return RegKeyPath{RegRootKeyOf(split.root), split.subkey};
}

std::string ReadRegValue(const std::string& path, const std::string& valueName,
                         const std::string& defaultValue) {
  const RegKeyPath keyPath = SplitRegPath(path);
  HKEY opened = nullptr;
  if (RegOpenKeyExA(keyPath.root, keyPath.subkey.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS)
    return defaultValue;
  const RegistryKey key(opened);

  std::string result = defaultValue;
  std::vector<char> buffer(RegBufferSize, '\0');
  DWORD type = 0;
  DWORD size = RegBufferSize;
  // A value larger than the buffer fails the query, so the default stays. For strings, size counts
  // the stored NUL, which RegValueText cuts off.
  if (RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(buffer.data()), &size) == ERROR_SUCCESS &&
      size <= RegBufferSize) {
    result = RegValueText(type, std::string(buffer.data(), size));
  }
  return result;
}

}  // namespace kv
