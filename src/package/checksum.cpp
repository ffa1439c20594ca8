// Package checksum. Every constant and boundary here is part of the file format:
// the builder stores what this computes, and old setups were written with it.
#include "package/checksum.h"

#include <vector>

#include "package/trailer.h"
#include "system/text.h"

namespace kv {

namespace {

std::uint32_t LittleEndianWord(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
         (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// Sum of count little-endian 32-bit words, modulo 2^32. Four running sums let the
// processor add several words per cycle; the result is the same.
std::uint32_t SumWords(const unsigned char* bytes, std::int64_t count) {
  std::uint32_t a = 0, b = 0, c = 0, d = 0;
  std::int64_t i = 0;
  for (; i + 4 <= count; i += 4, bytes += 16) {
    a += LittleEndianWord(bytes);
    b += LittleEndianWord(bytes + 4);
    c += LittleEndianWord(bytes + 8);
    d += LittleEndianWord(bytes + 12);
  }
  for (; i < count; ++i, bytes += 4) a += LittleEndianWord(bytes);
  return a + b + c + d;
}

// One 4096-byte read's worth: word j (from 1) is summed while remaining - 4j > 4, so
// the first `summed` words are added and the rest of the slice only counts down.
void SumSlice(const unsigned char* bytes, std::int64_t count, std::int64_t& remaining,
              std::uint32_t& sum) {
  const std::int64_t words = count / 4;
  std::int64_t summed = remaining >= 5 ? (remaining - 5) / 4 : 0;
  if (summed > words) summed = words;
  sum += SumWords(bytes, summed);
  remaining -= 4 * words;
  if (remaining > 4) sum += ChecksumSkipped;
}

}  // namespace

std::uint32_t PackageChecksum(const ByteSource& file, std::int32_t trailerSize) {
  const std::int64_t size = file.size;
  if (size < 0 || !file.readAt) return ChecksumSkipped;
  if (size > ChecksumSizeLimit) return ChecksumSkipped;
  std::int64_t end = size;
  std::uint32_t lowEnd = 0;
  // Only the low word of the package end position counts here.
  if (IsPEImage(file) && ReadSourceWord(file, PackageEndLowOffset, lowEnd) && lowEnd != 0) {
    end = lowEnd;
  }
  std::int64_t remaining = end - trailerSize;
  std::int64_t offset = 0;
  if (lowEnd != 0) {
    offset = 512;  // the headers of a signed setup are outside the sum
    remaining -= 512;
  }
  // The sum is defined by 4096-byte reads: a constant after each full one, and the
  // end at the first short one. Reading 1 MiB at a time and walking it in 4096-byte
  // slices gives the same slices and the same sum in 256 times fewer reads (each
  // read is a round trip to the server under Wine).
  std::vector<unsigned char> buffer(static_cast<std::size_t>(ChecksumReadSize));
  std::uint32_t sum = 0;
  for (;;) {
    const std::int64_t got = file.readAt(file.context, offset, buffer.data(), ChecksumReadSize);
    const std::int64_t count = got > 0 ? got : 0;
    std::int64_t sliceStart = 0;
    for (;;) {
      const std::int64_t slice = Min64(ChecksumSliceSize, count - sliceStart);
      SumSlice(buffer.data() + sliceStart, slice, remaining, sum);
      if (slice < ChecksumSliceSize) return sum;
      sliceStart += slice;
      if (sliceStart == ChecksumReadSize) break;
    }
    offset += count;
  }
  return sum;
}

std::uint32_t PackageChecksum(const std::string& path, std::int32_t trailerSize) {
  ReadHandle file = OpenForReading(path);
  if (!file) return ChecksumSkipped;
  const std::uint32_t sum = PackageChecksum(SourceOverFile(file), trailerSize);
  CloseReading(file);
  return sum;
}

bool ChecksumAccepted(std::uint32_t computed, std::uint32_t stored) {
  return computed == stored || computed == ChecksumSkipped || stored == ChecksumSkipped;
}

}  // namespace kv
