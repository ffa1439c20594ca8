/*
 * Turns registry path texts and stored value bytes into the forms registry_win.cpp opens and
 * returns. A root name is looked up in a fixed table of full names and abbreviations. A path is
 * cut at its first backslash into a root and a subkey. Value bytes become text by their type.
 */
#include "system/registry.h"

#include "system/text.h"

namespace kv {

namespace {

struct RootName {
  const char* name;
  const char* abbreviation;
  RegRoot root;
};

const RootName RootNames[] = {
    {"HKEY_CLASSES_ROOT", "HKCR", RegRoot::ClassesRoot},
    {"HKEY_CURRENT_USER", "HKCU", RegRoot::CurrentUser},
    {"HKEY_LOCAL_MACHINE", "HKLM", RegRoot::LocalMachine},
    {"HKEY_USERS", "HKU", RegRoot::Users},
    {"HKEY_CURRENT_CONFIG", "HKCC", RegRoot::CurrentConfig},
    {"HKEY_DYN_DATA", "HKDD", RegRoot::DynData},
};

}  // namespace

RegRoot RegRootOfName(const std::string& name) {
  // Upper-casing first lets "hklm" and "Hkey_Local_Machine" match the table's upper-case entries.
  const std::string upper = UpperCase(name);
  for (const RootName& entry : RootNames) {
    if (upper == entry.name || upper == entry.abbreviation) return entry.root;
  }
  return RegRoot::CurrentUser;
}

RegPath SplitRegPathText(const std::string& path) {
  RegPath result;
  const std::string trimmed = Trim(path);
  // Only the first two characters are checked. "HKXYZ\A" therefore takes this path: its unknown
  // root name gives CurrentUser, and the root part is dropped from the subkey "A".
  if (UpperCase(trimmed.substr(0, 2)) != "HK") {
    result.subkey = trimmed;
    return result;
  }
  const std::size_t slash = trimmed.find('\\');
  if (slash == std::string::npos) {
    result.root = RegRootOfName(trimmed);
    return result;
  }
  result.root = RegRootOfName(trimmed.substr(0, slash));
  result.subkey = trimmed.substr(slash + 1);
  return result;
}

std::string RegValueText(std::uint32_t type, const std::string& data) {
  if (type == RegTypeDword && data.size() == 4) {
    std::uint32_t value = 0;
    // Assembles the four bytes little-endian, last byte first. The bytes 01 00 00 00 give 1.
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(data[i]);
    return std::to_string(value);
  }
  // A MULTI_SZ of two bytes or fewer falls to the last line. "a\0b\0\0" drops its two trailing
  // NULs and reads "a<0>b".
  if (type == RegTypeMultiSz && data.size() > 2) {
    std::size_t end = data.size();
    while (end > 0 && data[end - 1] == '\0') --end;
    std::string text;
    for (std::size_t i = 0; i < end; ++i) {
      if (data[i] == '\0') {
        text += "<0>";
      } else {
        text += data[i];
      }
    }
    return text;
  }
  return data.substr(0, data.find('\0'));
}

}  // namespace kv
