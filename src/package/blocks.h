// Blocks of a package: the length-prefixed descriptor and file blocks, file-block
// headers with the run entry, inflating and deflating block data, and the delimited
// lists the builder writes. No process-wide state. Used by TGFileInfo, the extraction
// and kavrin-pack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "system/file_access.h"

namespace kv {

// Largest amount of file data the builder puts into one block, and the largest
// inflated block the stub accepts.
constexpr std::int64_t MaxBlockFileData = 4 * 1024 * 1024;
constexpr std::int64_t MaxInflatedBlock = 256 * 1024 * 1024;

// One block as read: its stored length and the bytes that were there.
struct PackageBlock {
  std::int32_t storedLength = 0;  // L: > 0 compressed, <= 0 stored
  std::string data;               // at most |L| bytes, fewer at the end of the file
  std::int64_t next = 0;          // position + 4 + |L|, where the next block starts
};

// Reads the block at position. The length is clamped to the bytes that are there
// before anything is allocated (also L = -2^31). False when no length word is there.
bool ReadBlock(const ByteSource& file, std::int64_t position, PackageBlock& block);
// A descriptor block's text: read with L as stored, so a negative length gives "".
bool ReadDescriptorBlock(const ByteSource& file, std::int64_t position, std::string& text,
                         std::int64_t& next);
// The 4-byte length and the data: L = size (compressed) or -size (stored).
std::string EncodeBlock(const std::string& data, bool compressed);

// Inflates one complete zlib stream. The output grows geometrically up to limit;
// false on a data error, a truncated stream or the limit (output then holds what
// was inflated). pump (optional) runs between inflate calls so windows stay responsive.
// (block_inflate.cpp)
bool InflateBlock(const std::string& compressed, std::string& output, void (*pump)() = nullptr,
                  std::int64_t limit = MaxInflatedBlock);

// Header of a file block: the text before the first byte 0 of the block's data.
struct BlockHeader {
  std::string name;        // field 0 cut before the first "*"
  std::uint32_t dosDate = 0;  // field 1, an unsigned 32-bit decimal; 0 when not one
  bool runEntrySet = false;
  std::string runEntry;    // the name field when it holds "*", else the whole header
};

// Splits block data at the first byte 0; false when there is none or the header is empty.
bool SplitBlockData(const std::string& data, std::string& header, std::string& content);
BlockHeader ParseBlockHeader(const std::string& header);
// The field as an unsigned 32-bit decimal; 0 when it is not one.
std::uint32_t DecimalDate(const std::string& field);

// A delimited list of items whose separator (chosen like ListSetItem does) occurs in
// no item; false when every candidate separator occurs or an item holds a byte 0.
bool BuildDelimitedList(const std::vector<std::string>& items, std::string& list);
// The data of a file block: header (name with an optional "*" and run text, date),
// a byte 0, then the file's bytes. False when no separator is free.
bool BuildBlockData(const std::string& nameField, std::uint32_t dosDate,
                    const std::string& content, std::string& data);

}  // namespace kv
