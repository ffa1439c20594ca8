// Registry path and value rules: which root a key text names, how a path splits
// into root and subkey, how stored value bytes read as text. No state, no system
// calls: registry_win.cpp opens the keys. Used by every registry read of the stub.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

// The six root keys a registry path can name.
enum class RegRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig, DynData };

// Root for a root name or its abbreviation (ASCII case-insensitive);
// any other name gives CurrentUser.
RegRoot RegRootOfName(const std::string& name);

// A registry path split into its root and the subkey below it.
struct RegPath {
  RegRoot root = RegRoot::CurrentUser;
  std::string subkey;
};

// "HKLM\Software\X" -> LocalMachine + "Software\X"; a path that does not begin
// with "HK" lies under CurrentUser as a whole; "HKCU" alone has an empty subkey.
RegPath SplitRegPathText(const std::string& path);

// Stored value types that read differently (the system's numbers).
constexpr std::uint32_t RegTypeDword = 4;     // REG_DWORD
constexpr std::uint32_t RegTypeMultiSz = 7;   // REG_MULTI_SZ

// Value bytes as text: a 4-byte DWORD as unsigned decimal; a MULTI_SZ of more
// than 2 bytes without its trailing NULs, each inner NUL shown as "<0>";
// anything else up to its first NUL.
std::string RegValueText(std::uint32_t type, const std::string& data);

}  // namespace kv
