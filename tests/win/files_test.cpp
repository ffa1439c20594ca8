// Files, disks and self-removal against the real file system: large chunked
// writes, dates, appends, partial reads, sizes, free space, mask and tree
// deletion, and a helper program that removes itself after it ends.
#include <windows.h>

#include <gtest/gtest.h>

#include "support/test_programs.h"
#include "system/debug_channel.h"
#include "system/files_win.h"
#include "system/folder_tree_win.h"

namespace {

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Pattern(std::size_t size) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return data;
}

std::uint32_t LastWriteDosDate(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  FILETIME local;
  WORD date = 0, time = 0;
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
      !FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) ||
      !FileTimeToDosDateTime(&local, &date, &time))
    return 0;
  return (static_cast<std::uint32_t>(date) << 16) | time;
}

bool WaitUntilGone(const std::string& path, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (Exists(path)) {
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(50);
  }
  return true;
}

// Removal batches still lying in their private folders ("_DEL_ME_...\*.BAT").
// Windows' cmd.exe reopens a batch for every line, so the batch's last line
// removes the file and then its folder; Wine's keeps the file open until it
// ends, which leaves the (empty) folder there: only the batch is looked for.
int RemovalBatchCount() {
  WIN32_FIND_DATAA data;
  const std::string temp = kv::SystemTempPath();
  HANDLE search = FindFirstFileA((temp + "_DEL_ME_*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    WIN32_FIND_DATAA inner;
    HANDLE batches = FindFirstFileA((temp + data.cFileName + "\\*.BAT").c_str(), &inner);
    if (batches == INVALID_HANDLE_VALUE) continue;
    ++count;
    FindClose(batches);
  } while (FindNextFileA(search, &data));
  FindClose(search);
  return count;
}

bool WaitUntilNoRemovalFolder(DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (RemovalBatchCount() > 0) {
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(50);
  }
  return true;
}

class FilesWin : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = kvtest::FreshTempDir("files"); }
  std::string dir_;
};

TEST_F(FilesWin, LargeWriteInChunksReadsBackWhole) {
  const std::string path = dir_ + "big.bin";
  const std::string data = Pattern(5000000);
  ASSERT_TRUE(kv::WriteStringToFile(path, data));
  EXPECT_EQ(kv::FileSizeByName(path), 5000000);
  EXPECT_EQ(kv::ReadFileToString(path), data);
  // Rewriting truncates.
  ASSERT_TRUE(kv::WriteStringToFile(path, "short"));
  EXPECT_EQ(kv::ReadFileToString(path), "short");
}

TEST_F(FilesWin, WriteSetsTheDosDate) {
  kv::DateTime when;
  when.year = 2004; when.month = 3; when.day = 5;
  when.hour = 12; when.minute = 34; when.second = 56;
  const std::uint32_t date = kv::PackDosDateTime(when);
  const std::string path = dir_ + "dated.txt";
  ASSERT_TRUE(kv::WriteStringToFile(path, std::string("a\0b", 3), date));
  EXPECT_EQ(LastWriteDosDate(path), date);
  EXPECT_EQ(kv::ReadFileToString(path), std::string("a\0b", 3));

  const std::string logPath = dir_ + "dated.log";
  ASSERT_TRUE(kv::AppendToFile(logPath, "x", date));
  EXPECT_EQ(LastWriteDosDate(logPath), date);
}

TEST_F(FilesWin, AppendCreatesThenExtends) {
  const std::string path = dir_ + "X_Agent.log";
  ASSERT_FALSE(Exists(path));
  ASSERT_TRUE(kv::AppendToFile(path, "first line\r\n"));
  ASSERT_TRUE(kv::AppendToFile(path, std::string("second\0line\r\n", 13)));
  EXPECT_EQ(kv::ReadFileToString(path), std::string("first line\r\nsecond\0line\r\n", 25));
  ASSERT_TRUE(kv::WriteStringToFile(path, "third", 0, true));
  EXPECT_EQ(kv::ReadFileToString(path).substr(25), "third");
  EXPECT_TRUE(kv::AppendToFile(path, ""));
  EXPECT_FALSE(kv::AppendToFile(dir_ + "no such folder\\x.log", "x"));
}

struct Appender {
  std::string path;
  char mark;
  bool throughWrite;  // WriteStringToFile with append instead of AppendToFile
};

constexpr int LinesEach = 2000;

DWORD WINAPI AppendLines(void* context) {
  const Appender* appender = static_cast<const Appender*>(context);
  for (int i = 0; i < LinesEach; ++i) {
    const std::string line = std::string(1, appender->mark) + std::to_string(i) + "\r\n";
    if (appender->throughWrite)
      kv::WriteStringToFile(appender->path, line, 0, true);
    else
      kv::AppendToFile(appender->path, line);
  }
  return 0;
}

// Two writers appending at the same moment (the plain agent and its X_ copy logging):
// every line of both arrives whole. Wine moves to the end and then writes, so without
// the appenders taking turns a line now and then lands where another one is.
TEST_F(FilesWin, SimultaneousAppendsLoseNoLine) {
  const std::string path = dir_ + "Agent.log";
  Appender first{path, 'A', false}, second{path, 'B', true};
  HANDLE threads[] = {CreateThread(nullptr, 0, AppendLines, &first, 0, nullptr),
                      CreateThread(nullptr, 0, AppendLines, &second, 0, nullptr)};
  ASSERT_NE(threads[0], nullptr);
  ASSERT_NE(threads[1], nullptr);
  WaitForMultipleObjects(2, threads, TRUE, 60000);
  CloseHandle(threads[0]);
  CloseHandle(threads[1]);
  const std::string log = kv::ReadFileToString(path);
  int lines = 0;
  for (std::size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n", at + 2))
    ++lines;
  EXPECT_EQ(lines, 2 * LinesEach);
  std::size_t size = 0;  // every line is its mark, its number and CR LF
  for (int i = 0; i < LinesEach; ++i) size += 2 * (std::to_string(i).size() + 3);
  EXPECT_EQ(log.size(), size) << "bytes were overwritten";
  int missing = 0;
  for (int i = 1; i < LinesEach; ++i) {
    missing += log.find("\nA" + std::to_string(i) + "\r\n") == std::string::npos;
    missing += log.find("\nB" + std::to_string(i) + "\r\n") == std::string::npos;
  }
  EXPECT_EQ(missing, 0);
}

TEST_F(FilesWin, PartialReads) {
  const std::string path = dir_ + "four_k.bin";
  const std::string data = Pattern(4096);
  ASSERT_TRUE(kv::WriteStringToFile(path, data));
  EXPECT_EQ(kv::ReadFileToString(path, 10000, 0), data);
  EXPECT_EQ(kv::ReadFileToString(path, 0, 4096), "");
  EXPECT_EQ(kv::ReadFileToString(path, 0, 5000), "");
  EXPECT_EQ(kv::ReadFileToString(path, 0, -1), "");
  EXPECT_EQ(kv::ReadFileToString(path, 100, 1000), data.substr(1000, 100));
  EXPECT_EQ(kv::ReadFileToString(path, 0, 4000), data.substr(4000));
  EXPECT_EQ(kv::ReadFileToString(dir_ + "missing.bin"), "");
  EXPECT_EQ(kv::ReadFileToString(dir_), "");
}

TEST_F(FilesWin, SizesAndSeeksAre64Bit) {
  const std::string path = dir_ + "seek.bin";
  ASSERT_TRUE(kv::WriteStringToFile(path, Pattern(1234)));
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(kv::FileSizeOfHandle(file), 1234);
  EXPECT_EQ(kv::FileSeek64(file, FILE_END, 0), 1234);
  EXPECT_EQ(kv::FileSeek64(file, FILE_BEGIN, 5LL << 30), 5LL << 30);  // beyond 4 GiB
  EXPECT_EQ(kv::FileSeek64(file, FILE_CURRENT, -(4LL << 30)), 1LL << 30);
  EXPECT_EQ(kv::FileSeek64(file, FILE_BEGIN, -1) & 0xFFFFFFFF, 0xFFFFFFFF);
  CloseHandle(file);
  EXPECT_EQ(kv::FileSeek64(INVALID_HANDLE_VALUE, FILE_BEGIN, 0) & 0xFFFFFFFF, 0xFFFFFFFF);
}

TEST_F(FilesWin, FileSizeByNameMatchesHiddenAndWildcards) {
  const std::string path = dir_ + "hidden.dat";
  ASSERT_TRUE(kv::WriteStringToFile(path, Pattern(777)));
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(kv::FileSizeByName(path), 777);
  EXPECT_EQ(kv::FileSizeByName(dir_ + "hid*.d?t"), 777);
  EXPECT_EQ(kv::FileSizeByName(dir_ + "nothing*.x"), 0);
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FilesWin, BaseName) {
  EXPECT_EQ(kv::FileBaseName("C:\\A\\setup.tar.exe", false), "setup.tar");
  EXPECT_EQ(kv::FileBaseName("C:\\A\\setup.tar.exe", true), "setup");
  EXPECT_EQ(kv::FileBaseName("archive", false), "archive");
}

TEST_F(FilesWin, FreeSpaceFallsBackToTheDrive) {
  const double drive = kv::DiskFreeSpace("C:\\");
  ASSERT_GT(drive, 0);
  const double missing = kv::DiskFreeSpace("C:\\NoSuchFolder\\x");
  const double slashes = kv::DiskFreeSpace("c:/NoSuchFolder/x");
  // Other programs write meanwhile: allow a little movement.
  EXPECT_NEAR(missing, drive, 512.0 * 1024 * 1024);
  EXPECT_NEAR(slashes, drive, 512.0 * 1024 * 1024);
  EXPECT_GT(kv::DiskFreeSpace(dir_), 0);

  // A drive letter that is not mapped gives -1.
  const DWORD drives = GetLogicalDrives();
  for (char letter = 'Q'; letter <= 'Y'; ++letter) {
    if (drives & (1u << (letter - 'A'))) continue;
    EXPECT_EQ(kv::DiskFreeSpace(std::string(1, letter) + ":\\Setup"), -1) << letter;
    break;
  }
}

TEST_F(FilesWin, DeleteFilesByMask) {
  ASSERT_TRUE(kv::WriteStringToFile(dir_ + "a.tmp", "a"));
  ASSERT_TRUE(kv::WriteStringToFile(dir_ + "b.tmp", "b"));
  ASSERT_TRUE(kv::WriteStringToFile(dir_ + "keep.txt", "k"));
  ASSERT_TRUE(CreateDirectoryA((dir_ + "sub.tmp").c_str(), nullptr));
  SetFileAttributesA((dir_ + "b.tmp").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);

  EXPECT_TRUE(kv::DeleteFiles(dir_ + "*.tmp", true));
  EXPECT_FALSE(Exists(dir_ + "a.tmp"));
  EXPECT_FALSE(Exists(dir_ + "b.tmp"));
  EXPECT_TRUE(Exists(dir_ + "keep.txt"));
  EXPECT_TRUE(Exists(dir_ + "sub.tmp"));  // folders are not files
  EXPECT_FALSE(kv::DeleteFiles(dir_ + "*.tmp", true));
}

TEST_F(FilesWin, DeleteTreeNeedsClearAttributesForReadOnlyFiles) {
  const std::string root = dir_ + "tree";
  ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((root + "\\sub").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((root + "\\sub\\deeper").c_str(), nullptr));
  ASSERT_TRUE(kv::WriteStringToFile(root + "\\top.txt", "t"));
  ASSERT_TRUE(kv::WriteStringToFile(root + "\\sub\\deeper\\locked.txt", "l"));
  ASSERT_TRUE(SetFileAttributesA((root + "\\sub\\deeper\\locked.txt").c_str(),
                                 FILE_ATTRIBUTE_READONLY));

  EXPECT_FALSE(kv::DeleteFolderTree(root, false));
  EXPECT_TRUE(Exists(root + "\\sub\\deeper\\locked.txt"));
  EXPECT_FALSE(Exists(root + "\\top.txt"));
  EXPECT_TRUE(kv::DeleteFolderTree(root, true));
  EXPECT_FALSE(Exists(root));
  EXPECT_FALSE(kv::DeleteFolderTree(root, true));  // no longer there
  EXPECT_FALSE(kv::DeleteFolderTree("", true));
}

TEST_F(FilesWin, DeleteTreeLeavesHiddenSubfolders) {
  const std::string root = dir_ + "tree";
  ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((root + "\\shown").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((root + "\\hidden").c_str(), nullptr));
  ASSERT_TRUE(kv::WriteStringToFile(root + "\\shown\\a.txt", "a"));
  ASSERT_TRUE(kv::WriteStringToFile(root + "\\hidden\\b.txt", "b"));
  ASSERT_TRUE(SetFileAttributesA((root + "\\hidden").c_str(), FILE_ATTRIBUTE_HIDDEN));

  EXPECT_FALSE(kv::DeleteFolderTree(root, true));
  EXPECT_TRUE(Exists(root + "\\hidden\\b.txt"));
  EXPECT_FALSE(Exists(root + "\\shown"));
}

// Names outside the ANSI code page (here Greek and Cyrillic) have no ANSI spelling a
// search by name could give back: the removal lists and opens them as they are.
TEST_F(FilesWin, DeleteTreeRemovesNamesOutsideTheAnsiCodePage) {
  const std::string root = dir_ + "tree";
  ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
  const std::wstring wideRoot(root.begin(), root.end());
  ASSERT_TRUE(CreateDirectoryW((wideRoot + L"\\\u0416").c_str(), nullptr));
  for (const wchar_t* name : {L"\\\u03a9mega.txt", L"\\\u0416\\\u03a3.txt"}) {
    HANDLE file = CreateFileW((wideRoot + name).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }

  EXPECT_EQ(kv::RemoveTreeThroughHandles(root, false), kv::TreeRemoval::Removed);
  EXPECT_FALSE(Exists(root));
}

// True when a folder link can be made at link and is seen as one (Wine 8 makes
// links it neither lists nor opens; real Windows shows them as reparse points).
bool MakeFolderLink(const std::string& link, const std::string& target) {
  if (!CreateSymbolicLinkA(link.c_str(), target.c_str(),
                           SYMBOLIC_LINK_FLAG_DIRECTORY |
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
    return false;
  const DWORD attributes = GetFileAttributesA(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST_F(FilesWin, DeleteTreeUnlinksLinkedFoldersWithoutEnteringThem) {
  const std::string target = dir_ + "target";
  ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
  ASSERT_TRUE(kv::WriteStringToFile(target + "\\precious.txt", "p"));
  const std::string root = dir_ + "tree";
  ASSERT_TRUE(CreateDirectoryA(root.c_str(), nullptr));
  if (!MakeFolderLink(root + "\\link", target))
    GTEST_SKIP() << "this system cannot show folder links";

  EXPECT_TRUE(kv::DeleteFolderTree(root, true));
  EXPECT_FALSE(Exists(root));
  EXPECT_TRUE(Exists(target + "\\precious.txt"));

  // A link given as the folder itself is removed as a link too.
  const std::string topLink = dir_ + "top_link";
  ASSERT_TRUE(MakeFolderLink(topLink, target));
  EXPECT_TRUE(kv::DeleteFolderTree(topLink, true));
  EXPECT_FALSE(Exists(topLink));
  EXPECT_TRUE(Exists(target + "\\precious.txt"));
}

std::string tracedText;
void TraceSink(const char* piece, std::size_t length) { tracedText.append(piece, length); }

TEST_F(FilesWin, EjectRefusesOtherDrivesWithoutOpeningThem) {
  tracedText.clear();
  kv::SetDebugSink(TraceSink);
  EXPECT_FALSE(kv::EjectCD("C:\\Setup\\setup.exe"));  // a fixed disk
  EXPECT_FALSE(kv::EjectCD("\\\\server\\share"));
  EXPECT_FALSE(kv::EjectCD(""));
  kv::DebugLine("end");
  kv::SetDebugSink(nullptr);
  // Opening a device would have traced "EjectCD-2: ...".
  EXPECT_EQ(tracedText, "end\r\n");
}

// The temp path as the system gives it with a buffer of any size.
std::string TempPathUnlimited() {
  static char buffer[32768];
  const DWORD length = GetTempPathA(sizeof(buffer), buffer);
  return std::string(buffer, length < sizeof(buffer) ? length : 0);
}

TEST(SystemTempPathWin, LongTempFolderIsNotCut) {
  char saved[32768] = {};
  const DWORD savedLength = GetEnvironmentVariableA("TMP", saved, sizeof(saved));
  // Folders whose temp path needs from 255 to 263 characters with the final backslash:
  // a buffer of MAX_PATH cannot hold the longest the system answers.
  for (std::size_t length = 254; length <= 262; ++length) {
    std::string folder = "C:\\";
    while (folder.size() < length) folder += "kavrin_long_temp\\";
    folder.resize(length);
    if (folder.back() == '\\') folder.back() = 'x';
    ASSERT_TRUE(SetEnvironmentVariableA("TMP", folder.c_str()));
    const std::string expected = TempPathUnlimited();
    EXPECT_EQ(kv::SystemTempPath(), expected) << length;
    if (!expected.empty()) {
      EXPECT_EQ(expected, folder + "\\") << length;
    }
  }
  SetEnvironmentVariableA("TMP", savedLength ? saved : nullptr);
  EXPECT_EQ(kv::SystemTempPath(), TempPathUnlimited());
  EXPECT_EQ(kv::SystemTempPath().back(), '\\');
}

// The helper is copied into a folder whose name the command interpreter would
// otherwise expand or split; it asks for its own removal and ends.
struct SelfRemovalCase {
  bool removeFolder;
  const char* folderName;
};

class SelfRemovalWin : public ::testing::TestWithParam<SelfRemovalCase> {};

// True when the ANSI text has an OEM form that differs from it byte for byte,
// which is when a batch file written in the wrong code page would miss the file.
bool NeedsOemConversion(const std::string& ansi) {
  wchar_t wide[256] = {};
  char oem[256] = {};
  BOOL lost = FALSE;
  const int n = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, wide, 256);
  return n > 0 &&
         WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide, -1, oem, 256, nullptr, &lost) &&
         !lost && ansi != oem;
}

TEST_P(SelfRemovalWin, ExecutableAndFolderGoneAfterExit) {
  const SelfRemovalCase c = GetParam();
  if (std::string(c.folderName).find('\xFC') != std::string::npos &&
      !NeedsOemConversion(c.folderName))
    GTEST_SKIP() << "the ANSI and OEM code pages agree on this name";
  const std::string folder = kvtest::FreshTempDir("self") + c.folderName;
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  const std::string exe = folder + "\\X_Agent.exe";
  ASSERT_TRUE(CopyFileA(kvtest::TestProgram("self_remover").c_str(), exe.c_str(), FALSE));
  // A read-only copy must not keep the batch looping.
  ASSERT_TRUE(SetFileAttributesA(exe.c_str(), FILE_ATTRIBUTE_READONLY));

  HANDLE process =
      kvtest::StartProgram("\"" + exe + "\"" + (c.removeFolder ? " /FOLDER" : ""));
  ASSERT_NE(process, nullptr);
  ASSERT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
  DWORD exitCode = 99;
  GetExitCodeProcess(process, &exitCode);
  CloseHandle(process);
  EXPECT_EQ(exitCode, 0u);

  EXPECT_TRUE(WaitUntilGone(exe, 8000)) << exe;
  EXPECT_TRUE(WaitUntilNoRemovalFolder(8000));
  if (c.removeFolder) {
    EXPECT_TRUE(WaitUntilGone(folder, 8000)) << folder;
  } else {
    EXPECT_TRUE(Exists(folder));
    RemoveDirectoryA(folder.c_str());
  }
}

// Two programs removing themselves at the same moment each get a batch of their
// own: both executables and both folders disappear, and so do both batches.
TEST(ConcurrentSelfRemoval, BothProgramsAndBatchesDisappear) {
  const std::string base = kvtest::FreshTempDir("self2");
  std::string exes[2], folders[2];
  HANDLE processes[2] = {};
  for (int i = 0; i < 2; ++i) {
    folders[i] = base + "agent" + std::to_string(i);
    ASSERT_TRUE(CreateDirectoryA(folders[i].c_str(), nullptr));
    exes[i] = folders[i] + "\\X_Agent.exe";
    ASSERT_TRUE(CopyFileA(kvtest::TestProgram("self_remover").c_str(), exes[i].c_str(), FALSE));
  }
  for (int i = 0; i < 2; ++i) {
    processes[i] = kvtest::StartProgram("\"" + exes[i] + "\" /FOLDER");
    ASSERT_NE(processes[i], nullptr);
  }
  ASSERT_EQ(WaitForMultipleObjects(2, processes, TRUE, 10000), WAIT_OBJECT_0);
  for (HANDLE process : processes) CloseHandle(process);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(WaitUntilGone(folders[i], 15000)) << folders[i];
  EXPECT_TRUE(WaitUntilNoRemovalFolder(8000));
  RemoveDirectoryA(base.c_str());
}

std::string SelfRemovalCaseName(const ::testing::TestParamInfo<SelfRemovalCase>& info) {
  static const char* const names[] = {"KeepFolder", "RemoveFolder", "RemoveFolderOemName"};
  return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(
    FolderNames, SelfRemovalWin,
    ::testing::Values(SelfRemovalCase{false, "x%TEMP%&y (1)"},
                      SelfRemovalCase{true, "100% & %PATH% (a)^b!"},
                      SelfRemovalCase{true, "K\xFCrbis %x% & y"}),
    SelfRemovalCaseName);

}  // namespace
