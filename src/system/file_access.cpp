// Byte sources over files and texts, shared by the package parsers.
#include "system/file_access.h"

#include <cstring>

namespace kv {

namespace {

// The context is the file's read handle, passed on unchanged.
std::int64_t ReadFileSource(void* context, std::int64_t offset, void* buffer, std::int64_t count) {
  return ReadHandleAt(context, offset, buffer, count);
}

std::int64_t ReadTextSource(void* context, std::int64_t offset, void* buffer, std::int64_t count) {
  const std::string& text = *static_cast<const std::string*>(context);
  const auto size = static_cast<std::int64_t>(text.size());
  if (offset < 0 || count <= 0 || offset >= size) return 0;
  // Copies at most what remains; offset 8 and count 10 over a 12-byte text copy 4 bytes.
  const std::int64_t n = count < size - offset ? count : size - offset;
  std::memcpy(buffer, text.data() + offset, static_cast<std::size_t>(n));
  return n;
}

}  // namespace

ByteSource SourceOverFile(ReadHandle file) {
  ByteSource source;
  source.context = file;
  // A null handle gets size -1, which ReadSourceBytes treats as unknown and does not clamp
  // against.
  source.size = file ? ReadHandleSize(file) : -1;
  source.readAt = ReadFileSource;
  return source;
}

ByteSource SourceOverText(const std::string& text) {
  ByteSource source;
  // The source keeps a pointer to text, so the string must outlive every read made through it.
  source.context = const_cast<std::string*>(&text);
  source.size = static_cast<std::int64_t>(text.size());
  source.readAt = ReadTextSource;
  return source;
}

std::string ReadSourceBytes(const ByteSource& source, std::int64_t offset, std::int64_t count) {
  std::string bytes;
  // A missing reader, a negative offset or a count of zero or less gives an empty string.
  if (!source.readAt || offset < 0 || count <= 0) return bytes;
  // Never allocate more than the source can deliver.
  if (source.size >= 0) {
    if (offset >= source.size) return bytes;
    // With size 100, offset 90 and count 50, only 10 bytes are allocated.
    if (count > source.size - offset) count = source.size - offset;
  }
  bytes.resize(static_cast<std::size_t>(count));
  std::int64_t done = 0;
  while (done < count) {
    const std::int64_t n = source.readAt(source.context, offset + done, &bytes[done], count - done);
    // A zero or failed read ends the loop. The result is shrunk to what arrived, so a short string
    // means the source ended early.
    if (n <= 0) break;
    done += n;
  }
  bytes.resize(static_cast<std::size_t>(done));
  return bytes;
}

bool ReadSourceWord(const ByteSource& source, std::int64_t offset, std::uint32_t& word) {
  const std::string bytes = ReadSourceBytes(source, offset, 4);
  if (bytes.size() != 4) return false;
  word = 0;
  // Little-endian assembly: bytes 01 02 03 04 give 0x04030201.
  for (int i = 3; i >= 0; --i) word = (word << 8) | static_cast<unsigned char>(bytes[i]);
  return true;
}

}  // namespace kv
