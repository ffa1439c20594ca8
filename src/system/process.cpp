// Main-window ranking and process name matching, free of any system call.
#include "system/process.h"

#include "system/text.h"

namespace kv {

TAnalizer::TAnalizer(std::uint32_t pid) : windows{}, scores{}, count(0), processId(pid) {}

bool TAnalizer::Collect(WindowRef window) {
  if (count >= Capacity) return false;
  windows[count++] = window;
  return true;
}

void TAnalizer::Score(const WindowFacts& facts) {
  // A window that tops the owner chain of other windows of the process is likely
  // the one the user sees as the program.
  for (std::int32_t i = 0; i < count; ++i) {
    const WindowRef owner = facts.topOwner(windows[i]);
    if (owner == nullptr) continue;
    for (std::int32_t j = 0; j < count; ++j) {
      if (windows[j] == owner) ++scores[j];
    }
  }
  for (std::int32_t i = 0; i < count; ++i) {
    scores[i] = static_cast<std::uint16_t>(scores[i] * 4);
    if (facts.hasTitle(windows[i])) scores[i] = static_cast<std::uint16_t>(scores[i] + 2);
    if (facts.isVisible(windows[i])) scores[i] = static_cast<std::uint16_t>(scores[i] + 1);
  }
}

WindowRef TAnalizer::Best() const {
  std::int32_t best = -1;
  for (std::int32_t i = 0; i < count; ++i) {
    if (scores[i] > 0 && (best < 0 || scores[i] > scores[best])) best = i;
  }
  return best < 0 ? nullptr : windows[best];
}

bool ProcessNameMatches(const ProcessNames& names, const std::string& path,
                        const std::string& shortPath, bool fullPathOnly) {
  if (SameTrimmedText(names.fullName, path)) return true;
  if (!fullPathOnly && SameTrimmedText(names.baseName, path)) return true;
  return !shortPath.empty() && !names.shortFullName.empty() &&
         SameTrimmedText(names.shortFullName, shortPath);
}

}  // namespace kv
