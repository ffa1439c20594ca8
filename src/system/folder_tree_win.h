// Removing a folder tree through handles: every entry is opened as itself (a link is
// never followed), checked on that handle and deleted through it, and every folder is
// listed through its own handle and held open, undeletable and unrenamable by others,
// until its contents are gone. So a folder swapped for a junction between the check
// and the delete cannot send the removal outside the tree. No state. Used by
// DeleteFolderTree (files_win.h).
#pragma once

#include <string>

namespace kv {

enum class TreeRemoval {
  Removed,      // the folder existed and is gone now
  NotRemoved,   // missing, not a folder, or something in it could not be deleted
  Unsupported,  // the system lacks the handle functions (before Vista): use names
};

// Deletes folder with its files and subfolders, leaving hidden and system subfolders
// alone; a link (junction, symbolic link) inside or as folder itself loses only the
// link. With clearAttributes read-only, hidden and system files go too.
TreeRemoval RemoveTreeThroughHandles(const std::string& folder, bool clearAttributes);

}  // namespace kv
