// Rules behind the file operations that need no system: DOS date-time packing,
// write chunk sizes, base names, free-space query folders, the self-removal batch
// text and which drives may be ejected. No state. files_win.cpp applies them.
#pragma once

#include <cstdint>
#include <string>

#include "system/text.h"

namespace kv {

// ---- DOS date-time (local; date in the high 16 bits, seconds halved) -------
std::uint32_t PackDosDateTime(const DateTime& dt);
DateTime UnpackDosDateTime(std::uint32_t packed);

// ---- Writes ---------------------------------------------------------------
constexpr std::size_t WriteChunkLimit = 1048576;  // 1 MiB
// Bytes per write call for data of this length: all at once up to 1 MiB, else a
// tenth of it (rounded up, so ten calls at most), never more than 1 MiB.
std::size_t WriteChunkSize(std::size_t length);

// ---- Names ----------------------------------------------------------------
// The text after the last "\", "/" or drive ":" of path.
std::string FileNamePart(const std::string& path);
// File name part of path without its last extension; with allExtensions,
// without everything from its first "." on.
std::string FileBaseName(const std::string& path, bool allExtensions);
// Folder part of path up to, not including, its last backslash ("" when none).
std::string FolderOfPath(const std::string& path);
// True when one part of a path names a device rather than a file: CON, PRN, AUX, NUL,
// CONIN$, CONOUT$, COM1-9 and LPT1-9 (also with a superscript digit), in any case,
// with any extension and with blanks before it ("nul .txt"). The builder refuses
// such names and the stub does not write them.
bool IsDeviceName(const std::string& part);

// ---- Free space -----------------------------------------------------------
// The folder the free-space query asks about: with the extended query, path up
// to the first backslash from its fourth character on (C:\Temp\Setup -> C:\Temp);
// without it (or for short paths) the drive root of its first character (C:\).
std::string DiskQueryFolder(const std::string& path, bool extendedQuery);
std::string DiskRootOf(const std::string& path);

// ---- Self-removal ---------------------------------------------------------
// Prefix of the private folder that holds the removal batch, and of the batch.
extern const char SelfRemovalPrefix[];  // "_DEL_ME_"
// Attempts to delete the executable, about a second apart, before the batch gives up.
extern const int SelfRemovalAttempts;   // 60

// The batch lines, each ended by CR LF: try to delete exe, pausing through
// pingPath (the system's ping, by full path) between attempts, until it is gone or
// SelfRemovalAttempts have failed; then remove dir when asked, and finally the
// batch and the folder it lies in. Paths are quoted (so "&", "^", "(" and ")" stay
// literal) and every "%" in them doubled (so nothing is expanded); the one
// variable is the attempt counter KV_TRIES. DEL /F so a read-only file cannot keep
// the loop running.
std::string SelfRemovalBatchText(const std::string& exePath, const std::string& exeDir,
                                 const std::string& batchPath, bool removeFolder,
                                 const std::string& pingPath);

// ---- Eject ----------------------------------------------------------------
// Upper-cased drive letter of path, or 0 when its first character is no letter.
char DriveLetterOf(const std::string& path);

}  // namespace kv
