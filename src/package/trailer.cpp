// Trailer record layout and the search for the trailer at the end of a setup file.
#include "package/trailer.h"

#include <cstring>

namespace kv {

namespace {

// Writes value little-endian at offset: 0x4A3B2C1D becomes bytes 1D 2C 3B 4A; offset+3 must lie
// inside out.
void PutWord(std::string& out, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads from the highest byte down, so bytes 1D 2C 3B 4A give back 0x4A3B2C1D.
std::uint32_t GetWord(const std::string& in, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in[offset + i]);
  return value;
}

}  // namespace

std::string EncodeTrailer(const TrailerRecord& r) {
  // All 74 bytes start zero; the record takes offsets 0..69, the space table 28..63 (nine words),
  // and the size word 70..73.
  std::string out(TrailerBytes, '\0');
  out[0] = static_cast<char>(r.reserved0);
  out[1] = static_cast<char>(r.blockCount);
  std::memcpy(&out[2], r.reserved2, 2);
  PutWord(out, 4, r.packageStart);
  PutWord(out, 8, static_cast<std::uint32_t>(r.fileCount));
  PutWord(out, 12, r.magic);
  PutWord(out, 16, r.checksum);
  std::memcpy(&out[20], r.reserved20, 8);
  for (int i = 0; i < SpaceTableEntries; ++i) PutWord(out, 28 + 4 * i, r.spaceTable[i]);
  out[64] = static_cast<char>(r.reserved64);
  out[65] = static_cast<char>(r.flags);
  out[66] = static_cast<char>(r.webStub);
  out[67] = static_cast<char>(r.confirmDownload);
  out[68] = static_cast<char>(r.makeAgent);
  out[69] = static_cast<char>(r.isAgent);
  // The size word always holds 74; ReadTrailer finds it in the last four bytes before the trailer
  // end.
  PutWord(out, 70, TrailerBytes);
  return out;
}

TrailerRecord DecodeTrailerRecord(const std::string& bytes) {
  // Longer input is cut to 70 bytes and shorter input is zero-filled, so a short read leaves later
  // fields zero.
  std::string in(bytes.substr(0, TrailerRecordBytes));
  in.resize(TrailerRecordBytes, '\0');
  TrailerRecord r;
  r.reserved0 = static_cast<std::uint8_t>(in[0]);
  r.blockCount = static_cast<std::uint8_t>(in[1]);
  std::memcpy(r.reserved2, &in[2], 2);
  r.packageStart = GetWord(in, 4);
  r.fileCount = static_cast<std::int32_t>(GetWord(in, 8));
  r.magic = GetWord(in, 12);
  r.checksum = GetWord(in, 16);
  std::memcpy(r.reserved20, &in[20], 8);
  for (int i = 0; i < SpaceTableEntries; ++i) r.spaceTable[i] = GetWord(in, 28 + 4 * i);
  r.reserved64 = static_cast<std::uint8_t>(in[64]);
  r.flags = static_cast<std::uint8_t>(in[65]);
  r.webStub = static_cast<std::uint8_t>(in[66]);
  r.confirmDownload = static_cast<std::uint8_t>(in[67]);
  r.makeAgent = static_cast<std::uint8_t>(in[68]);
  r.isAgent = static_cast<std::uint8_t>(in[69]);
  return r;
}

// A read that returns fewer than two bytes cannot equal "MZ" or "PE", so a file under 258 bytes is
// not a PE image.
bool IsPEImage(const ByteSource& file) {
  const std::string head = ReadSourceBytes(file, 0, 2);
  const std::string pe = ReadSourceBytes(file, 256, 2);
  return head == "MZ" && pe == "PE";
}

// 258 bytes are needed so both comparisons stay inside the text.
bool IsPEImage(const std::string& image) {
  return image.size() >= 258 && image.compare(0, 2, "MZ") == 0 && image.compare(256, 2, "PE") == 0;
}

// Combines the high word at 248 with the low word at 252: high 1 and low 16 give 4294967312; a
// failed read of either word gives 0, meaning unset.
std::int64_t ReadPackageEnd(const ByteSource& file) {
  std::uint32_t high = 0, low = 0;
  if (!ReadSourceWord(file, PackageEndHighOffset, high) ||
      !ReadSourceWord(file, PackageEndLowOffset, low)) {
    return 0;
  }
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

std::int64_t PackageEndOfImage(const std::string& image) {
  return ReadPackageEnd(SourceOverText(image));
}

void SetPackageEnd(std::string& image, std::int64_t position) {
  // Offsets 248..255 need at least 256 bytes; a shorter image is left unchanged.
  if (image.size() < 256) return;
  const auto value = static_cast<std::uint64_t>(position);
  PutWord(image, PackageEndHighOffset, static_cast<std::uint32_t>(value >> 32));
  PutWord(image, PackageEndLowOffset, static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
}

std::int64_t TrailerEnd(const ByteSource& file) {
  if (IsPEImage(file)) {
    const std::int64_t end = ReadPackageEnd(file);
    // A zero or negative position (high bit set) counts as unset, and the file size is used
    // instead.
    if (end > 0) return end;
  }
  return file.size;
}

bool ReadTrailer(const ByteSource& file, TrailerRecord& record) {
  record = TrailerRecord();
  const std::int64_t end = TrailerEnd(file);
  std::uint32_t word = 0;
  // The size word occupies the last four bytes before the trailer end.
  if (end < 4 || !ReadSourceWord(file, end - 4, word)) return false;
  const auto size = static_cast<std::int32_t>(word);
  // A size that would put the trailer before the file start is no trailer at all.
  if (size < 5 || size > end) return false;
  // A larger size skips the bytes between record and size word; a smaller one reads fewer bytes:
  // size 40 reads 36 bytes from end-40, leaving space entries 2..8 and the flag bytes zero, and a
  // size under 20 leaves the magic zero, so it fails.
  const std::int32_t kept = size < TrailerBytes ? size : TrailerBytes;
  record = DecodeTrailerRecord(ReadSourceBytes(file, end - size, kept - 4));
  // Without the magic the bytes are whatever stood there (a file cut short, a
  // foreign file): none of them may steer the stub, so only "no package" is kept.
  if (record.magic != PackageMagic) {
    record = TrailerRecord();
    return false;
  }
  record.trailerSize = kept;
  // A record with no block count is read as having the two plain descriptor blocks.
  if (record.blockCount == 0) record.blockCount = 2;
  return true;
}

// The file is opened, searched and closed; a file that cannot be opened gives false and an
// all-zero record.
bool ReadTrailer(const std::string& path, TrailerRecord& record) {
  record = TrailerRecord();
  ReadHandle file = OpenForReading(path);
  if (!file) return false;
  const bool found = ReadTrailer(SourceOverFile(file), record);
  CloseReading(file);
  return found;
}

// Takes the entry for the largest i with 256<<i not above clusterSize: 4096 gives entry 4, 1000
// gives entry 1, 0 or anything under 512 gives entry 0, and anything from 65536 up gives entry 8.
double SpaceForCluster(const TrailerRecord& record, std::uint32_t clusterSize) {
  double result = record.spaceTable[0];
  for (int i = 1; i <= 8; ++i) {
    if ((256u << i) <= clusterSize) result = record.spaceTable[i];
  }
  return result;
}

}  // namespace kv
