#include "system/files_win.h"

#include <winioctl.h>

#include <vector>

#include "system/debug_channel.h"
#include "system/file_access.h"
#include "system/folder_tree_win.h"
#include "system/private_folders_win.h"
#include "system/utils_win.h"

namespace kv {

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IsFolderAttributes(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& folder) {
  return IsFolderAttributes(GetFileAttributesA(folder.c_str()));
}

// Sets the last-write time from a DOS date-time in local time.
void SetFileDosDate(HANDLE file, std::uint32_t fileDate) {
  FILETIME local, utc;
  if (DosDateTimeToFileTime(HIWORD(fileDate), LOWORD(fileDate), &local) &&
      LocalFileTimeToFileTime(&local, &utc))
    SetFileTime(file, nullptr, nullptr, &utc);
}

// Opens for writing: at the end of an existing or new file (append), or a new,
// empty file. Appending asks for append access, so that every write lands at the end
// as the file is then, and read access, which the system wants of a handle that
// takes an AppendTurn.
HANDLE OpenForWriting(const std::string& path, bool append) {
  const DWORD access =
      append ? FILE_APPEND_DATA | FILE_READ_DATA | FILE_WRITE_ATTRIBUTES : GENERIC_WRITE;
  HANDLE file = CreateFileA(path.c_str(), access, append ? ShareAll : FILE_SHARE_READ,
                            nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

// One appender's turn at a file that others append to at the same moment (the plain
// agent and its X_ copy writing one log). Windows appends in one step, but Wine moves
// to the end and then writes, so two appenders could both write at the same end and
// one line would overwrite the other. Each appender holds an exclusive lock on one
// byte far beyond any real end of the file (readers are never in its way) while it
// writes. The wait is bounded: after AppendTurnWaitMs the data goes in without the
// turn, rather than being lost or holding up the program.
class AppendTurn {
 public:
  // take false: no turn is taken (a write that replaces the file's contents).
  AppendTurn(HANDLE file, bool take) : file_(file) {
    const DWORD started = GetTickCount();
    while (take) {
      OVERLAPPED at = TurnByte();
      if (LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        held_ = true;
        return;
      }
      if (GetLastError() != ERROR_LOCK_VIOLATION || GetTickCount() - started >= AppendTurnWaitMs)
        return;
      Sleep(1);
    }
  }
  ~AppendTurn() {
    OVERLAPPED at = TurnByte();
    if (held_) UnlockFileEx(file_, 0, 1, 0, &at);
  }
  AppendTurn(const AppendTurn&) = delete;
  AppendTurn& operator=(const AppendTurn&) = delete;

 private:
  static constexpr DWORD AppendTurnWaitMs = 2000;
  // Offset 0x7FFFFFFF00000000: beyond any file, and still a positive offset.
  static OVERLAPPED TurnByte() {
    OVERLAPPED at = {};
    at.OffsetHigh = 0x7FFFFFFF;
    return at;
  }
  HANDLE file_;
  bool held_ = false;
};

// The names in folder matching pattern, "." and ".." left out, with their attributes.
struct FoundEntry {
  std::string name;
  DWORD attributes;
};

std::vector<FoundEntry> FindEntries(const std::string& mask) {
  std::vector<FoundEntry> entries;
  WIN32_FIND_DATAA data;
  const FindHandle search(FindFirstFileA(mask.c_str(), &data));
  if (!search) return entries;
  do {
    const std::string name = data.cFileName;
    if (name != "." && name != "..") entries.push_back({name, data.dwFileAttributes});
  } while (FindNextFileA(search.get(), &data));
  return entries;
}

// Converts an ANSI text to the OEM code page; lossy tells whether a character
// had no OEM form.
std::string AnsiToOem(const std::string& text, bool& lossy) {
  lossy = false;
  if (text.empty()) return text;
  const int wideLength = MultiByteToWideChar(CP_ACP, 0, text.data(),
                                             static_cast<int>(text.size()), nullptr, 0);
  std::vector<wchar_t> wide(wideLength > 0 ? wideLength : 1);
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                      wideLength);
  BOOL usedDefault = FALSE;
  const int oemLength = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.data(),
                                            wideLength, nullptr, 0, nullptr, &usedDefault);
  std::vector<char> oem(oemLength > 0 ? oemLength : 1);
  WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, oem.data(),
                      oemLength, nullptr, &usedDefault);
  lossy = usedDefault != FALSE || wideLength <= 0 || oemLength <= 0;
  return std::string(oem.data(), oemLength > 0 ? oemLength : 0);
}

// The short (8.3) form of an existing path, or the path itself when it has none.
std::string ShortPathOf(const std::string& path) {
  const DWORD needed = GetShortPathNameA(path.c_str(), nullptr, 0);
  if (needed == 0) return path;
  std::vector<char> buffer(needed + 1, '\0');
  const DWORD length = GetShortPathNameA(path.c_str(), buffer.data(), needed + 1);
  return (length == 0 || length > needed) ? path : std::string(buffer.data(), length);
}

// The batch text in the OEM code page, in which the command interpreter reads
// batch files. A path with characters the OEM code page lacks is named by its
// short form instead, when it has one.
std::string SelfRemovalBatchOem(const std::string& exe, const std::string& dir,
                                const std::string& batch, bool removeFolder,
                                const std::string& ping) {
  bool lossy = false;
  const std::string oem =
      AnsiToOem(SelfRemovalBatchText(exe, dir, batch, removeFolder, ping), lossy);
  if (!lossy) return oem;
  const std::string shortExe = ShortPathOf(exe);
  return AnsiToOem(SelfRemovalBatchText(shortExe, FolderOfPath(shortExe), ShortPathOf(batch),
                                        removeFolder, ShortPathOf(ping)),
                   lossy);
}

// A program of the system folder by full path (never %ComSpec% or a search the
// user can steer); "" when the folder is unknown.
std::string SystemProgram(const char* name) {
  char system[MAX_PATH + 1] = {};
  const UINT length = GetSystemDirectoryA(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::string();
  return TrailingBackslash(std::string(system, length), true) + name;
}

// Runs the batch hidden and unattended: no AutoRun commands of the user, no
// delayed expansion (so "!" in a path stays literal).
bool StartHiddenBatch(const std::string& batchPath, const std::string& workFolder) {
  const std::string interpreter = SystemProgram("cmd.exe");
  if (interpreter.empty()) return false;
  std::string commandLine = "\"" + interpreter + "\" /D /V:OFF /C \"\"" + batchPath + "\"\"";
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process = {};
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back('\0');
  if (!CreateProcessA(interpreter.c_str(), line.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW, nullptr,
                      workFolder.c_str(), &startup, &process))
    return false;
  // Nothing waits for the batch: both handles are closed on the way out.
  const UniqueHandle thread(process.hThread), batchProcess(process.hProcess);
  return true;
}

// GetDiskFreeSpaceExA, looked up once: kernel32 of the oldest systems lacks it.
using DiskFreeSpaceExFunc = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER,
                                          PULARGE_INTEGER);
enum class Lookup { NotAsked, Absent, Present };
Lookup diskFreeSpaceExLookup = Lookup::NotAsked;
DiskFreeSpaceExFunc diskFreeSpaceEx = nullptr;

DiskFreeSpaceExFunc ExtendedFreeSpaceQuery() {
  if (diskFreeSpaceExLookup == Lookup::NotAsked) {
    diskFreeSpaceExLookup = Lookup::Absent;
    // kernel32 is mapped in every process: no load, no search.
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    if (kernel) {
      diskFreeSpaceEx = reinterpret_cast<DiskFreeSpaceExFunc>(
          reinterpret_cast<void*>(GetProcAddress(kernel, "GetDiskFreeSpaceExA")));
      if (diskFreeSpaceEx) diskFreeSpaceExLookup = Lookup::Present;
    }
  }
  return diskFreeSpaceExLookup == Lookup::Present ? diskFreeSpaceEx : nullptr;
}

std::string FolderNamePart(const std::string& folder) {
  return folder.substr(folder.find_last_of('\\') + 1);
}

// Creates path, which must not exist yet, with data.
bool WriteNewFile(const std::string& path, const std::string& data) {
  const UniqueHandle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return WriteFile(file.get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr) &&
         written == data.size();
}

std::string HandleText(HANDLE handle) {
  return std::to_string(static_cast<long long>(reinterpret_cast<INT_PTR>(handle)));
}

// Where the system cannot delete through handles (before Vista): each entry checked,
// then deleted by name.
bool DeleteFolderTreeByName(const std::string& folder, bool clearAttributes) {
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  const bool existed = IsFolderAttributes(attributes);
  // A junction or linked folder: remove the link itself, never what it points to.
  if (existed && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    RemoveDirectoryA(folder.c_str());
    return !FolderExists(folder);
  }

  const std::string base = TrailingBackslash(folder, true);
  DeleteFiles(base + "*.*", clearAttributes);
  for (const FoundEntry& entry : FindEntries(base + "*.*")) {
    if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (entry.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) continue;
    const std::string subfolder = base + entry.name;
    if (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      RemoveDirectoryA(subfolder.c_str());
    } else {
      DeleteFolderTreeByName(subfolder, clearAttributes);
    }
  }
  RemoveDirectoryA(folder.c_str());
  return existed && !FolderExists(folder);
}

}  // namespace

// ---- Sizes and positions --------------------------------------------------

std::int64_t FileSeek64(HANDLE file, DWORD origin, std::int64_t offset) {
  LARGE_INTEGER distance, position;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(file, distance, &position, origin)) return -1;
  return position.QuadPart;
}

std::int64_t FileSizeOfHandle(HANDLE file) {
  LARGE_INTEGER size;
  return GetFileSizeEx(file, &size) ? size.QuadPart : 0;
}

std::int64_t FileSizeByName(const std::string& path) {
  WIN32_FIND_DATAA data;
  if (!FindHandle(FindFirstFileA(path.c_str(), &data))) return 0;
  return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// ---- Whole-file reads and writes ------------------------------------------

std::string ReadFileToString(const std::string& path, std::int64_t maxLength,
                             std::int64_t offset) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::string();
  const UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ, ShareAll, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::string();

  std::string result;
  const std::int64_t size = FileSizeOfHandle(file.get());
  std::int64_t count = size - offset;
  if (maxLength != 0 && maxLength < count) count = maxLength;
  if (offset >= 0 && offset < size && count > 0 && count <= 0x7FFFFFFF &&
      FileSeek64(file.get(), FILE_BEGIN, offset) == offset) {
    std::string buffer(static_cast<std::size_t>(count), '\0');
    DWORD got = 0;
    if (ReadFile(file.get(), &buffer[0], static_cast<DWORD>(count), &got, nullptr) && got == count)
      result.swap(buffer);
  }
  return result;
}

bool WriteBytesToFile(const std::string& path, const char* data, std::size_t size,
                      std::uint32_t fileDate, bool append) {
  const UniqueHandle file(OpenForWriting(path, append));
  if (!file) return false;
  std::size_t done = 0;
  {
    AppendTurn turn(file.get(), append);
    // Large data goes in about ten calls, none above 1 MiB.
    const std::size_t chunk = WriteChunkSize(size);
    while (done < size) {
      const std::size_t piece = (size - done < chunk) ? size - done : chunk;
      DWORD written = 0;
      if (!WriteFile(file.get(), data + done, static_cast<DWORD>(piece), &written, nullptr) ||
          written == 0)
        break;
      done += written;
    }
  }
  const bool complete = done == size;
  if (complete && fileDate != 0) SetFileDosDate(file.get(), fileDate);
  return complete;
}

FileWriter::FileWriter(const std::string& path, bool append)
    : file_(OpenForWriting(path, append)) {}

FileWriter::~FileWriter() {
  if (file_ && !failed_ && date_ != 0) SetFileDosDate(file_.get(), date_);
}

bool FileWriter::Write(const char* data, std::size_t size) {
  if (!Complete()) return false;
  std::size_t done = 0;
  while (done < size) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(size - done < (1u << 30) ? size - done : (1u << 30));
    if (!WriteFile(file_.get(), data + done, piece, &written, nullptr) || written == 0) break;
    done += written;
  }
  failed_ = done != size;
  return !failed_;
}

bool WriteStringToFile(const std::string& path, const std::string& data,
                       std::uint32_t fileDate, bool append) {
  return WriteBytesToFile(path, data.data(), data.size(), fileDate, append);
}

bool AppendToFile(const std::string& path, const std::string& data, std::uint32_t fileDate) {
  const UniqueHandle file(OpenForWriting(path, true));
  if (!file) return false;
  DWORD written = 0;
  bool complete = false;
  {
    AppendTurn turn(file.get(), true);
    complete = WriteFile(file.get(), data.data(), static_cast<DWORD>(data.size()), &written,
                         nullptr) &&
               written == data.size();
  }
  if (fileDate != 0) SetFileDosDate(file.get(), fileDate);
  return complete;
}

// ---- Disks ----------------------------------------------------------------

double DiskFreeSpace(const std::string& path) {
  DiskFreeSpaceExFunc extended = ExtendedFreeSpaceQuery();
  if (extended) {
    ULARGE_INTEGER available, total, free;
    if (extended(DiskQueryFolder(path, true).c_str(), &available, &total, &free) ||
        extended(DiskQueryFolder(path, false).c_str(), &available, &total, &free))
      return static_cast<double>(available.QuadPart);
    return -1;
  }
  DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
  if (!GetDiskFreeSpaceA(DiskQueryFolder(path, false).c_str(), &sectorsPerCluster,
                         &bytesPerSector, &freeClusters, &clusters))
    return -1;
  return static_cast<double>(sectorsPerCluster) * bytesPerSector * freeClusters;
}

bool EjectCD(const std::string& path) {
  const char letter = DriveLetterOf(path);
  if (letter == 0) return false;
  const std::string root = std::string(1, letter) + ":\\";
  if (GetDriveTypeA(root.c_str()) != DRIVE_CDROM) return false;
  // The running program may still page in code from its own drive.
  if (DriveLetterOf(ExePath()) == letter) return false;

  const std::string device = std::string("\\\\.\\") + letter + ":";
  UniqueHandle drive(CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                 nullptr));
  DebugLine("EjectCD-2: " + device + " " + HandleText(drive.get()));
  if (!drive) {
    drive.reset(CreateFileA(device.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr));
    DebugLine("EjectCD-3: " + device + " " + HandleText(drive.get()));
  }
  if (!drive) return false;
  DWORD returned = 0;
  return DeviceIoControl(drive.get(), IOCTL_STORAGE_EJECT_MEDIA, nullptr, 0, nullptr, 0,
                         &returned, nullptr) != FALSE;
}

// ---- Deleting -------------------------------------------------------------

void DeleteOneFile(const std::string& path) {
  if (!FileIsThere(path)) return;
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(path.c_str());
}

bool DeleteFiles(const std::string& mask, bool clearAttributes) {
  const std::string folder = FolderOfPath(mask);
  const std::string prefix = folder.empty() && mask.find('\\') == std::string::npos
                                 ? std::string()
                                 : folder + "\\";
  bool matched = false;
  for (const FoundEntry& entry : FindEntries(mask)) {
    if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    matched = true;
    const std::string file = prefix + entry.name;
    if (clearAttributes) SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(file.c_str());
  }
  return matched;
}

bool DeleteFolderTree(const std::string& folder, bool clearAttributes) {
  if (folder.empty()) return false;
  const TreeRemoval removal = RemoveTreeThroughHandles(folder, clearAttributes);
  if (removal != TreeRemoval::Unsupported) return removal == TreeRemoval::Removed;
  return DeleteFolderTreeByName(folder, clearAttributes);
}

std::string SystemTempPath() {
  std::vector<char> buffer(MAX_PATH + 1, '\0');
  DWORD length = GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length >= buffer.size()) {
    // The answer is the size needed, terminator included.
    buffer.assign(length + 1, '\0');
    length = GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  if (length == 0 || length >= buffer.size()) return std::string();
  return TrailingBackslash(std::string(buffer.data(), length), true);
}

bool DeleteMySelf(bool removeFolder) {
  const std::string exe = ExePath();
  const std::string ping = SystemProgram("PING.EXE");
  if (exe.empty() || ping.empty()) return false;
  // A folder and batch of this process's own: two removals at once never share a file.
  const std::string folder = CreatePrivateFolder(SystemTempPath(), SelfRemovalPrefix);
  if (folder.empty()) return false;
  const std::string batch = folder + "\\" + FolderNamePart(folder) + ".BAT";
  // Neither this process nor the batch may keep the folders to remove in use.
  const std::string temp = SystemTempPath();
  SetCurrentDirectoryA(temp.c_str());
  const std::string text = SelfRemovalBatchOem(exe, FolderOfPath(exe), batch, removeFolder, ping);
  if (!WriteNewFile(batch, text) || !StartHiddenBatch(batch, temp)) {
    DeleteFileA(batch.c_str());
    RemoveDirectoryA(folder.c_str());
    return false;
  }
  return true;
}

std::uint32_t FileDosDate(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  FILETIME local;
  WORD dosDate = 0, dosTime = 0;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      !FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) ||
      !FileTimeToDosDateTime(&local, &dosDate, &dosTime)) {
    return 0;
  }
  return (static_cast<std::uint32_t>(dosDate) << 16) | dosTime;
}

}  // namespace kv
