// Read-only file access for the platform-free package code: open with sharing for all,
// size, read at an offset, close; and byte sources that let the same parsers read a file
// or a text in memory. No process-wide state; no file stays open beyond one operation.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

// An open file: a system handle (Win32) or a stdio stream (host). nullptr means none.
using ReadHandle = void*;

// Opens path for reading, letting others read, write and delete meanwhile; nullptr on failure.
ReadHandle OpenForReading(const std::string& path);
// The file's length in bytes, or -1 when it cannot be read.
std::int64_t ReadHandleSize(ReadHandle file);
// Reads up to count bytes at offset into buffer; the number read (0 at the end or on error).
std::int64_t ReadHandleAt(ReadHandle file, std::int64_t offset, void* buffer, std::int64_t count);
void CloseReading(ReadHandle file);
// True when path names an existing file (not a folder).
bool FileIsThere(const std::string& path);

// A readable run of bytes: an open file or a text. Plain data; readAt does the work.
struct ByteSource {
  void* context = nullptr;
  std::int64_t size = 0;  // -1 when unknown (the file could not be measured)
  std::int64_t (*readAt)(void* context, std::int64_t offset, void* buffer,
                         std::int64_t count) = nullptr;
};

ByteSource SourceOverFile(ReadHandle file);
// The text must outlive the source.
ByteSource SourceOverText(const std::string& text);

// Up to count bytes from offset (fewer at the end; empty for a bad offset or count).
std::string ReadSourceBytes(const ByteSource& source, std::int64_t offset, std::int64_t count);
// The 32-bit little-endian word at offset; false when fewer than 4 bytes are there.
bool ReadSourceWord(const ByteSource& source, std::int64_t offset, std::uint32_t& word);

}  // namespace kv
