// The stub kavrin-pack takes when neither --stub nor [Setup] Stub names one: the i686
// KavrinStub.exe shipped beside kavrin-pack (or, in a build folder, the one the i686
// tree built), since it is the stub that runs on every Windows.
#include <filesystem>
#include <system_error>

#include "commands.h"

namespace kv::pack {

namespace fs = std::filesystem;

std::vector<std::string> DefaultStubCandidates() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const fs::path folder = self.parent_path();
  return {(folder / "KavrinStub.exe").string(),
          (folder.parent_path() / "win32" / "KavrinStub.exe").string()};
}

std::string FindDefaultStub() {
  for (const std::string& candidate : DefaultStubCandidates()) {
    std::error_code error;
    if (fs::is_regular_file(candidate, error)) return candidate;
  }
  return "";
}

}  // namespace kv::pack
