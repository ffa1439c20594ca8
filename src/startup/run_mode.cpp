/*
 * Picks the process's role from StartFacts alone, with no system calls. The agent tests compare
 * the executable's file name with the descriptor's agent name, either plain or with an X_ prefix.
 * ChooseRunMode checks the roles in a fixed order.
 */
#include "startup/run_mode.h"

#include "system/file_rules.h"
#include "system/text.h"

namespace kv {
namespace {

// Without a dot, find gives npos and substr keeps the whole name; "Upd.v2.exe" gives "Upd".
std::string CutAtFirstDot(const std::string& name) { return name.substr(0, name.find('.')); }

}  // namespace

bool IsPlainAgent(const StartFacts& facts) {
  return facts.isAgent && SameTrimmedText(FileNamePart(facts.exePath), facts.agentName);
}

bool IsXAgent(const StartFacts& facts) {
  return facts.isAgent && SameTrimmedText(FileNamePart(facts.exePath), "X_" + Trim(facts.agentName));
}

bool IsCdFirstLevel(const StartFacts& facts) {
  return facts.relaunchFromTemp && facts.spanCdLevel == 1;
}

// Unlike level one, level two does not need the relaunch-from-temp bit.
bool IsCdSecondLevel(const StartFacts& facts) { return facts.spanCdLevel == 2; }

std::string MainClassNameFor(const StartFacts& facts) {
  if (facts.isAgent)
    return FittingClassName(".AutoUpdate." + CutAtFirstDot(FileNamePart(facts.exePath)));
  return FittingClassName(facts.exePath);
}

RunMode ChooseRunMode(const StartFacts& facts) {
  if (IsPlainAgent(facts)) return RunMode::PlainAgent;
  if (IsXAgent(facts)) return RunMode::XAgent;
  if (IsCdFirstLevel(facts)) return RunMode::CdRelaunch;
  return RunMode::MainWindow;
}

}  // namespace kv
