#include "startup/run_mode.h"

#include "system/text.h"

namespace kv {
namespace {

std::string CutAtFirstDot(const std::string& name) { return name.substr(0, name.find('.')); }

}  // namespace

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
  if (facts.isAgent) return ".AutoUpdate." + CutAtFirstDot(FileNamePart(facts.exePath));
  return facts.exePath;
}

std::string XClassNameFor(const std::string& agentName) {
  return ".AutoUpdate.X_" + CutAtFirstDot(agentName);
}

RunMode ChooseRunMode(const StartFacts& facts) {
  if (IsPlainAgent(facts)) return RunMode::PlainAgent;
  if (IsXAgent(facts)) return RunMode::XAgent;
  if (IsCdFirstLevel(facts)) return RunMode::CdRelaunch;
  return RunMode::MainWindow;
}

}  // namespace kv
