#include "system/folder_tree_win.h"

#include <windows.h>

#include <vector>

#include "system/handles_win.h"
#include "system/text.h"
#include "system/utils_win.h"

namespace kv {
namespace {

using FileInfoByHandleFunc = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

struct HandleFunctions {
  FileInfoByHandleFunc set = nullptr;   // SetFileInformationByHandle
  FileInfoByHandleFunc list = nullptr;  // GetFileInformationByHandleEx
  bool Complete() const { return set && list; }
};

// Both came with Vista: looked up once. kernel32 is mapped in every process.
const HandleFunctions& Functions() {
  static const HandleFunctions functions = [] {
    HandleFunctions found;
    if (HMODULE kernel = GetModuleHandleA("kernel32.dll")) {
      found.set = reinterpret_cast<FileInfoByHandleFunc>(
          reinterpret_cast<void*>(GetProcAddress(kernel, "SetFileInformationByHandle")));
      found.list = reinterpret_cast<FileInfoByHandleFunc>(
          reinterpret_cast<void*>(GetProcAddress(kernel, "GetFileInformationByHandleEx")));
    }
    return found;
  }();
  return functions;
}

// The entry itself, a link never followed. Others may go on reading and writing it,
// but not rename or delete it while it is open: its name keeps meaning this entry.
UniqueHandle OpenEntry(const std::wstring& path, bool toList) {
  const DWORD access =
      DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | (toList ? FILE_LIST_DIRECTORY : 0);
  return UniqueHandle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                  nullptr));
}

DWORD AttributesOf(HANDLE entry) {
  BY_HANDLE_FILE_INFORMATION info = {};
  return GetFileInformationByHandle(entry, &info) ? info.dwFileAttributes
                                                  : INVALID_FILE_ATTRIBUTES;
}

struct ListedEntry {
  std::wstring name;
  bool folder;
};

// What the open folder holds, read through its handle (a search by name would open
// the folder again, and could meet another one put in its place).
std::vector<ListedEntry> ListFolder(HANDLE folder, const HandleFunctions& functions) {
  std::vector<ListedEntry> entries;
  std::vector<LONGLONG> buffer(8192);  // 64 KiB, aligned for the records
  const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(LONGLONG));
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  while (functions.list(folder, kind, buffer.data(), size)) {
    kind = FileIdBothDirectoryInfo;
    const char* at = reinterpret_cast<const char*>(buffer.data());
    for (;;) {
      const auto* record = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      const std::wstring name(record->FileName, record->FileNameLength / sizeof(WCHAR));
      if (name != L"." && name != L"..")
        entries.push_back({name, (record->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
      if (record->NextEntryOffset == 0) break;
      at += record->NextEntryOffset;
    }
  }
  return entries;
}

// The entry goes when its last handle closes (a folder only if it is empty by then).
bool MarkDeleted(HANDLE entry, const HandleFunctions& functions) {
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return functions.set(entry, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

void ClearAttributes(HANDLE entry, const HandleFunctions& functions) {
  FILE_BASIC_INFO basic = {};  // times of 0 stay as they are
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  functions.set(entry, FileBasicInfo, &basic, sizeof basic);
}

bool RemoveEntry(const std::wstring& path, bool listedAsFolder, bool clearAttributes,
                 const HandleFunctions& functions);

// Deletes what the open folder holds; true when every entry went.
bool EmptyFolder(HANDLE folder, const std::wstring& path, bool clearAttributes,
                 const HandleFunctions& functions) {
  bool all = true;
  for (const ListedEntry& listed : ListFolder(folder, functions)) {
    if (!RemoveEntry(path + L"\\" + listed.name, listed.folder, clearAttributes, functions))
      all = false;
  }
  return all;
}

// A file as listed, opened as itself to go when its handle closes: one open and one
// close for the common case. A folder put in its place meanwhile cannot be opened so
// (no backup semantics), a link goes as the link, and a read-only file refuses.
bool RemoveListedFile(const std::wstring& path) {
  const UniqueHandle file(CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING,
                                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE,
                                      nullptr));
  return static_cast<bool>(file);
}

// Checks the entry on its own handle and deletes it through that handle: a link loses
// only the link, a folder its contents first, a hidden or system folder stays.
bool RemoveEntry(const std::wstring& path, bool listedAsFolder, bool clearAttributes,
                 const HandleFunctions& functions) {
  if (!listedAsFolder && RemoveListedFile(path)) return true;
  const UniqueHandle entry = OpenEntry(path, listedAsFolder);
  if (!entry) return false;
  const DWORD attributes = AttributesOf(entry.get());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) return false;
      // Listed as a file, a folder now: put there meanwhile, and not entered.
      if (!listedAsFolder) return false;
      if (!EmptyFolder(entry.get(), path, clearAttributes, functions)) return false;
    } else if (clearAttributes && (attributes & FILE_ATTRIBUTE_READONLY)) {
      // Only a read-only file refuses to be deleted; leaving the others as they are
      // saves a system call for each file of a large tree.
      ClearAttributes(entry.get(), functions);
    }
  }
  return MarkDeleted(entry.get(), functions);
}

}  // namespace

TreeRemoval RemoveTreeThroughHandles(const std::string& folder, bool clearAttributes) {
  const HandleFunctions& functions = Functions();
  if (!functions.Complete()) return TreeRemoval::Unsupported;
  const std::wstring path = WideText(StripTrailingBackslash(folder));
  if (path.empty()) return TreeRemoval::NotRemoved;
  bool marked = false;
  {
    const UniqueHandle top = OpenEntry(path, true);
    if (!top) return TreeRemoval::NotRemoved;
    const DWORD attributes = AttributesOf(top.get());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
      return TreeRemoval::NotRemoved;
    // A linked folder given as the folder itself loses only its link.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      EmptyFolder(top.get(), path, clearAttributes, functions);
    marked = MarkDeleted(top.get(), functions);
  }  // closing the handle removes the folder
  const bool gone = GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
  return marked && gone ? TreeRemoval::Removed : TreeRemoval::NotRemoved;
}

}  // namespace kv
