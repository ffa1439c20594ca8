// Fuzz target for the package parsers: trailer search, descriptor blocks, file
// blocks with their headers and zlib data, the checksum and token decoding. Any
// bytes must parse without a crash, a hang or an allocation beyond what they hold.
// The extraction's block stream must give what inflating the block whole gives.
#include <cstddef>
#include <cstdint>
#include <string>

#include "package/block_stream.h"
#include "package/blocks.h"
#include "package/checksum.h"
#include "package/file_info.h"
#include "package/token.h"
#include "package/trailer.h"

namespace {

struct Collected : kv::BlockSink {
  bool gotHeader = false;
  std::string header, content;
  bool Header(const std::string& text) override {
    gotHeader = true;
    header = text;
    return true;
  }
  void Content(const char* bytes, std::size_t count) override { content.append(bytes, count); }
};

// The stored bytes in pieces whose sizes follow the bytes themselves.
struct Pieces : kv::BlockInput {
  explicit Pieces(const std::string& stored) : stored(stored) {}
  std::size_t Next(const char*& bytes) override {
    if (at >= stored.size()) return 0;
    const std::size_t want = 1 + static_cast<unsigned char>(stored[at]) * 37;
    const std::size_t piece = want < stored.size() - at ? want : stored.size() - at;
    bytes = stored.data() + at;
    at += piece;
    return piece;
  }
  const std::string& stored;
  std::size_t at = 0;
};

// Streams a block as the extraction does; when inflating it whole succeeds too, both
// must agree on the header and the file's bytes.
void StreamBlock(const std::string& stored, bool compressed) {
  constexpr std::int64_t limit = 1 << 20;
  Collected sink;
  Pieces pieces(stored);
  kv::BlockStream stream(compressed, limit);
  const kv::BlockState state = stream.Read(pieces, sink);
  std::string whole = stored;
  if (compressed && !kv::InflateBlock(stored, whole, nullptr, 4 * limit)) return;
  // What the whole data says: a header up to the first byte 0 of at most
  // MaxBlockHeader bytes, then the file's bytes up to the limit.
  const std::size_t zero = whole.find('\0');
  const bool named = zero != std::string::npos && zero > 0;
  kv::BlockState expected = kv::BlockState::Ended;
  if (zero == std::string::npos ? whole.size() > kv::MaxBlockHeader : zero > kv::MaxBlockHeader)
    expected = kv::BlockState::Damaged;
  else if (named && static_cast<std::int64_t>(whole.size() - zero - 1) > limit)
    expected = kv::BlockState::TooLarge;
  if (state != expected) __builtin_trap();
  if (state != kv::BlockState::Ended) return;
  if (sink.gotHeader != named) __builtin_trap();
  if (named ? sink.header != whole.substr(0, zero) || sink.content != whole.substr(zero + 1)
            : !sink.content.empty())
    __builtin_trap();
}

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
    StreamBlock(block.data, block.storedLength > 0);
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
  StreamBlock(data, true);
  StreamBlock(data, false);
  kv::ParseBlockHeader(data);
  kv::DecodeToken(data, decoded);
  return 0;
}
