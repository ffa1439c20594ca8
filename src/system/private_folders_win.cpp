#include "system/private_folders_win.h"

#include <windows.h>
#include <ntsecapi.h>
#include <sddl.h>

#include "system/handles_win.h"
#include "system/text.h"

namespace kv {
namespace {

constexpr int RandomCharacters = 8;
constexpr int NameAttempts = 20;

// Full control for SYSTEM and Administrators, read and run for every signed-in
// user; nothing inherited from a parent that the user may write.
const char ElevatedFolderAcl[] = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;AU)";

// A security descriptor made from SDDL, freed with LocalFree.
class SecurityDescriptor {
 public:
  explicit SecurityDescriptor(const char* sddl) {
    ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor_,
                                                         nullptr);
  }
  ~SecurityDescriptor() {
    if (descriptor_) LocalFree(descriptor_);
  }
  SecurityDescriptor(const SecurityDescriptor&) = delete;
  SecurityDescriptor& operator=(const SecurityDescriptor&) = delete;
  PSECURITY_DESCRIPTOR get() const { return descriptor_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

// true when made; false with ERROR_ALREADY_EXISTS when the name is taken.
bool CreateNewFolder(const std::string& path, bool elevated) {
  if (!elevated) return CreateDirectoryA(path.c_str(), nullptr) != FALSE;
  SecurityDescriptor acl(ElevatedFolderAcl);
  if (!acl.get()) return false;  // never fall back to the inherited, user-writable one
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, acl.get(), FALSE};
  return CreateDirectoryA(path.c_str(), &attributes) != FALSE;
}

}  // namespace

std::string RandomNameCharacters(int count) {
  static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string bytes(static_cast<std::size_t>(count > 0 ? count : 0), '\0');
  if (bytes.empty() || !RtlGenRandom(&bytes[0], static_cast<ULONG>(bytes.size())))
    return std::string();
  for (char& c : bytes) c = Alphabet[static_cast<unsigned char>(c) % (sizeof Alphabet - 1)];
  return bytes;
}

bool RunsElevated() {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return false;
  const UniqueHandle token(opened);
  TOKEN_ELEVATION elevation = {};
  DWORD size = 0;
  return GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) &&
         elevation.TokenIsElevated != 0;
}

std::string CreatePrivateFolder(const std::string& parent, const std::string& prefix) {
  if (parent.empty()) return std::string();
  const std::string base = TrailingBackslash(parent, true) + prefix;
  const bool elevated = RunsElevated();
  for (int attempt = 0; attempt < NameAttempts; ++attempt) {
    const std::string random = RandomNameCharacters(RandomCharacters);
    if (random.empty()) return std::string();
    const std::string path = base + random;
    if (CreateNewFolder(path, elevated)) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return std::string();
  }
  return std::string();
}

}  // namespace kv
