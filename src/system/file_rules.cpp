/*
 * Holds the path, date and batch rules that need no system call, keeping no state of its own. Each
 * function builds its result from its arguments and the two constants below. Paths are split at
 * backslashes, except in FileNamePart, which also cuts at "/" and ":".
 */
#include "system/file_rules.h"

namespace kv {

const char SelfRemovalPrefix[] = "_DEL_ME_";
const int SelfRemovalAttempts = 60;

std::uint32_t PackDosDateTime(const DateTime& dt) {
  // Years since 1980 go in bits 9-15, the month in 5-8 and the day in 0-4: 2001-03-04 gives
  // (21<<9)|(3<<5)|4 = 10852.
  const std::uint32_t date = (static_cast<std::uint32_t>(dt.year - 1980) << 9) |
                             (static_cast<std::uint32_t>(dt.month) << 5) |
                             static_cast<std::uint32_t>(dt.day);
  // Seconds are stored halved, so odd ones round down: 13:45:59 keeps 29 and unpacks as 13:45:58.
  const std::uint32_t time = (static_cast<std::uint32_t>(dt.hour) << 11) |
                             (static_cast<std::uint32_t>(dt.minute) << 5) |
                             static_cast<std::uint32_t>(dt.second / 2);
  return ((date & 0xFFFF) << 16) | (time & 0xFFFF);
}

// Fields are masked but not range-checked, so a packed 0 comes back as 1980 with month 0 and day
// 0.
DateTime UnpackDosDateTime(std::uint32_t packed) {
  const std::uint32_t date = packed >> 16;
  const std::uint32_t time = packed & 0xFFFF;
  DateTime dt;
  dt.year = 1980 + static_cast<int>(date >> 9);
  dt.month = static_cast<int>((date >> 5) & 0x0F);
  dt.day = static_cast<int>(date & 0x1F);
  dt.hour = static_cast<int>(time >> 11);
  dt.minute = static_cast<int>((time >> 5) & 0x3F);
  dt.second = static_cast<int>((time & 0x1F) * 2);
  return dt;
}

// A length of 5,000,000 gives chunks of 500,000 (ten calls). A length of 20 MiB gives a tenth of 2
// MiB, cut to 1 MiB, so twenty calls.
std::size_t WriteChunkSize(std::size_t length) {
  if (length <= WriteChunkLimit) return length;
  const std::size_t tenth = (length + 9) / 10;
  return tenth < WriteChunkLimit ? tenth : WriteChunkLimit;
}

// Only a backslash ends the folder part: "a\b.tar.gz" gives "b.tar", or "b" with allExtensions.
std::string FileBaseName(const std::string& path, bool allExtensions) {
  const std::size_t slash = path.rfind('\\');
  std::string name = (slash == std::string::npos) ? path : path.substr(slash + 1);
  const std::size_t dot = allExtensions ? name.find('.') : name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string FolderOfPath(const std::string& path) {
  const std::size_t slash = path.rfind('\\');
  return (slash == std::string::npos) ? std::string() : path.substr(0, slash);
}

bool IsDeviceName(const std::string& part) {
  // The system looks at the name before its first dot, blanks at its end dropped.
  std::string base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  base = UpperCase(base);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (base == device) return true;
  }
  // Exactly four characters, so "COM10" and a bare "COM" are ordinary names.
  if (base.size() != 4 || (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0)) {
    return false;
  }
  const auto digit = static_cast<unsigned char>(base[3]);
  // 0xB9, 0xB2, 0xB3: the superscript digits one, two and three of the ANSI code page.
  return (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

std::string DiskRootOf(const std::string& path) {
  if (path.empty()) return std::string();
  return UpperCase(path.substr(0, 1)) + ":\\";
}

// "C:/Temp/Setup" becomes "C:\Temp\Setup"; the search from index 3 finds the backslash at 7 and
// gives "C:\Temp". A path with no later backslash is returned whole.
std::string DiskQueryFolder(const std::string& path, bool extendedQuery) {
  const std::string folder = ReplaceChar(path, '/', '\\');
  if (!extendedQuery || folder.size() < 3) return DiskRootOf(folder);
  const std::size_t slash = folder.find('\\', 3);
  return (slash == std::string::npos) ? folder : folder.substr(0, slash);
}

namespace {

// A path as the command interpreter must see it inside a batch file.
std::string BatchQuoted(const std::string& path) {
  return "\"" + ReplaceAll(path, "%", "%%", false) + "\"";
}

}  // namespace

std::string SelfRemovalBatchText(const std::string& exePath, const std::string& exeDir,
                                 const std::string& batchPath, bool removeFolder,
                                 const std::string& pingPath) {
  const std::string exe = BatchQuoted(exePath);
  std::string text = "SET /A KV_TRIES=0\r\n";
  text += ":START\r\n";
  text += "DEL /F " + exe + "\r\n";
  text += "IF NOT exist " + exe + " GOTO GONE\r\n";
  text += "SET /A KV_TRIES+=1\r\n";
  // KV_TRIES starts at 0 and rises after each failed delete, so the 60th failure jumps to GONE.
  // Between attempts, ping with two echoes waits about a second.
  text += "IF %KV_TRIES% GEQ " + std::to_string(SelfRemovalAttempts) + " GOTO GONE\r\n";
  text += BatchQuoted(pingPath) + " -n 2 127.0.0.1 >NUL\r\n";
  text += "GOTO START\r\n";
  text += ":GONE\r\n";
  if (removeFolder) text += "RD " + BatchQuoted(exeDir) + "\r\n";
  // One line: the interpreter has read it whole before the file is gone.
  text += "(DEL /F " + BatchQuoted(batchPath) + " & RD " + BatchQuoted(FolderOfPath(batchPath)) +
          ")\r\n";
  return text;
}

char DriveLetterOf(const std::string& path) {
  if (path.empty()) return 0;
  // "d:\x" gives 'D'; "\\server" gives 0.
  const char letter = UpperCase(path.substr(0, 1))[0];
  return (letter >= 'A' && letter <= 'Z') ? letter : 0;
}

std::string FileNamePart(const std::string& path) {
  // "C:file.txt" gives "file.txt".
  const std::size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace kv
