// The package checksum: a word sum over a setup file with a constant per 4096-byte
// read, computed alike by the stub (before extracting) and by the builder (to store
// it in the trailer). No process-wide state. Used by the extraction and kavrin-pack.
#pragma once

#include <cstdint>
#include <string>

#include "system/file_access.h"

namespace kv {

// The checksum value that means "not checked"; files over this size are not summed.
constexpr std::uint32_t ChecksumSkipped = 1234;
constexpr std::int64_t ChecksumSizeLimit = 52428800;
// The sum is defined over reads of ChecksumSliceSize bytes; the file is read in
// pieces of ChecksumReadSize, a multiple of it.
constexpr std::int64_t ChecksumSliceSize = 4096;
constexpr std::int64_t ChecksumReadSize = 1024 * 1024;

// trailerSize is the trailer's size as read (TrailerRecord::trailerSize).
std::uint32_t PackageChecksum(const ByteSource& file, std::int32_t trailerSize);
// Opens and closes path itself; 1234 when it cannot be opened or measured.
std::uint32_t PackageChecksum(const std::string& path, std::int32_t trailerSize);
// The stored value is accepted when it equals the computed one or either is 1234.
bool ChecksumAccepted(std::uint32_t computed, std::uint32_t stored);

}  // namespace kv
