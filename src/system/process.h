// The decisions behind finding other programs: whether a process's executable names
// match a wanted path, and the ranking (TAnalizer) that picks a process's main window.
// No process-wide state. process_win.cpp asks the system and applies these rules.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

// A window handle, opaque on this side.
using WindowRef = void*;

// What the ranking asks about a window; process_win.cpp answers from the system.
struct WindowFacts {
  WindowRef (*topOwner)(WindowRef window);  // last window of its owner chain, or nullptr
  bool (*hasTitle)(WindowRef window);
  bool (*isVisible)(WindowRef window);
};

// One main-window search: the process's top-level windows in the order the system
// enumerates them, and one score per window.
class TAnalizer {
 public:
  static constexpr std::int32_t Capacity = 2001;

  WindowRef windows[Capacity];
  std::uint16_t scores[Capacity];
  std::int32_t count;
  std::uint32_t processId;

  explicit TAnalizer(std::uint32_t pid);

  // Appends a window; false (and ignored) once Capacity windows are held.
  bool Collect(WindowRef window);
  // Score = 4 x (windows of the process it tops the owner chain of)
  //       + 2 when it has a title + 1 when it is visible.
  void Score(const WindowFacts& facts);
  // The first window with the highest score, nullptr when every score is 0.
  WindowRef Best() const;
};

// Names of a running process's executable.
struct ProcessNames {
  std::string fullName;       // full file name
  std::string baseName;       // file name without folder
  std::string shortFullName;  // short (8.3) form of fullName, "" when unknown
};

// A process matches when its full name equals path, or (unless fullPathOnly) its
// base name does, or both short forms are known and equal. Texts are compared trimmed
// and ignoring case; shortPath is "" when path names no existing file.
bool ProcessNameMatches(const ProcessNames& names, const std::string& path,
                        const std::string& shortPath, bool fullPathOnly);

}  // namespace kv
