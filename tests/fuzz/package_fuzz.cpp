// Fuzz target for the package parsers: trailer search, descriptor blocks, file
// blocks with their headers and zlib data, the checksum and token decoding. Any
// bytes must parse without a crash, a hang or an allocation beyond what they hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "package/blocks.h"
#include "package/checksum.h"
#include "package/file_info.h"
#include "package/token.h"
#include "package/trailer.h"

namespace {

// Walks the file blocks the way the extraction does.
void WalkBlocks(const kv::ByteSource& source, const kv::TGFileInfo& info) {
  const std::int64_t length = kv::TrailerEnd(source);
  std::int64_t position = info.Trailer().packageStart;
  int counter = 0;
  while (length - position > 74 && counter < 1000) {
    kv::PackageBlock block;
    if (!kv::ReadBlock(source, position, block)) break;
    position = block.next;
    if (++counter <= info.Trailer().blockCount) continue;
    std::string data = block.data, header, content;
    // A small limit keeps each run fast; the growth and limit logic is the same.
    if (block.storedLength > 0 && !kv::InflateBlock(block.data, data, nullptr, 1 << 20)) continue;
    if (kv::SplitBlockData(data, header, content)) kv::ParseBlockHeader(header);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string data(reinterpret_cast<const char*>(bytes), size);
  const kv::ByteSource source = kv::SourceOverText(data);

  const kv::TGFileInfo info = kv::TGFileInfo::FromSource(source);
  (void)info.OriginalInfoName();
  (void)info.SpaceNeeded(4096u);
  std::string decoded;
  kv::DecodeToken(info.ProductToken(false), decoded);
  kv::DecodeToken(info.WebToken(false), decoded);
  (void)info.SameWebToken(info);
  if (info.HasPackage()) {
    (void)kv::PackageChecksum(source, info.Trailer().trailerSize);
    WalkBlocks(source, info);
  }

  // The same bytes as one block, one header and one token.
  kv::PackageBlock block;
  kv::ReadBlock(source, 0, block);
  std::string inflated;
  kv::InflateBlock(data, inflated, nullptr, 1 << 20);
  kv::ParseBlockHeader(data);
  kv::DecodeToken(data, decoded);
  return 0;
}
