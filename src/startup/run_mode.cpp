#include "startup/run_mode.h"

#include "system/text.h"

namespace kv {
namespace {

std::string CutAtFirstDot(const std::string& name) { return name.substr(0, name.find('.')); }

// FNV-1a over the upper-cased text: class names are found regardless of case.
std::uint64_t NameHash(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char ch : UpperCase(text)) {
    hash ^= ch;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

std::string FittingClassName(const std::string& name) {
  if (name.size() <= MaxClassNameLength) return name;
  std::string hex;
  for (std::uint64_t hash = NameHash(name), i = 0; i < 16; ++i, hash >>= 4)
    hex.insert(hex.begin(), "0123456789ABCDEF"[hash & 0xF]);
  return name.substr(0, ClassNamePrefixKept) + "#" + hex;
}

std::string FileNamePart(const std::string& path) {
  std::size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsPlainAgent(const StartFacts& facts) {
  return facts.isAgent && SameTrimmedText(FileNamePart(facts.exePath), facts.agentName);
}

bool IsXAgent(const StartFacts& facts) {
  return facts.isAgent && SameTrimmedText(FileNamePart(facts.exePath), "X_" + Trim(facts.agentName));
}

bool IsCdFirstLevel(const StartFacts& facts) {
  return facts.relaunchFromTemp && facts.spanCdLevel == 1;
}

bool IsCdSecondLevel(const StartFacts& facts) { return facts.spanCdLevel == 2; }

std::string MainClassNameFor(const StartFacts& facts) {
  if (facts.isAgent)
    return FittingClassName(".AutoUpdate." + CutAtFirstDot(FileNamePart(facts.exePath)));
  return FittingClassName(facts.exePath);
}

std::string XClassNameFor(const std::string& agentName) {
  return FittingClassName(".AutoUpdate.X_" + CutAtFirstDot(agentName));
}

RunMode ChooseRunMode(const StartFacts& facts) {
  if (IsPlainAgent(facts)) return RunMode::PlainAgent;
  if (IsXAgent(facts)) return RunMode::XAgent;
  if (IsCdFirstLevel(facts)) return RunMode::CdRelaunch;
  return RunMode::MainWindow;
}

}  // namespace kv
