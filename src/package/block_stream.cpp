#include "package/block_stream.h"

#include <zlib.h>

#include <cstring>
#include <memory>

namespace kv {
namespace {

// File bytes are handed on in pieces of this size: the inflater gives 32 KiB at a
// time, and each write is a system call.
constexpr std::size_t ContentPiece = 256 * 1024;

// The stored bytes of a block, consumed a part of a piece at a time.
class StoredBytes {
 public:
  explicit StoredBytes(BlockInput& input) : input_(input) {}

  // What is left of the current piece, or the next piece; 0 at the end.
  std::size_t Available(const unsigned char*& bytes) {
    if (left_ == 0) {
      const char* piece = nullptr;
      left_ = input_.Next(piece);
      at_ = reinterpret_cast<const unsigned char*>(piece);
    }
    bytes = at_;
    return left_;
  }
  void Consume(std::size_t count) {
    at_ += count;
    left_ -= count;
  }
  // The last count bytes consumed from the current piece are read again.
  void GiveBack(std::size_t count) {
    at_ -= count;
    left_ += count;
  }
  bool Byte(unsigned char& byte) {
    const unsigned char* bytes = nullptr;
    if (Available(bytes) == 0) return false;
    byte = *bytes;
    Consume(1);
    return true;
  }

 private:
  BlockInput& input_;
  const unsigned char* at_ = nullptr;
  std::size_t left_ = 0;
};

struct Inflation {
  StoredBytes& stored;
  BlockStream& block;
};

// The inflater's input: the rest of the current piece, or the next one.
unsigned PullStored(void* context, unsigned char** next) {
  StoredBytes& stored = static_cast<Inflation*>(context)->stored;
  const unsigned char* bytes = nullptr;
  std::size_t count = stored.Available(bytes);
  if (count > (1u << 30)) count = 1u << 30;
  stored.Consume(count);
  *next = const_cast<unsigned char*>(bytes);
  return static_cast<unsigned>(count);
}

// The inflater's output; non-zero stops it.
int PushInflated(void* context, unsigned char* bytes, unsigned count) {
  return static_cast<Inflation*>(context)->block.TakeInflated(reinterpret_cast<char*>(bytes),
                                                              count);
}

// The two bytes before the deflate data: method 8, a window of at most 32 KiB, no
// preset dictionary, and the check that makes them a multiple of 31.
bool ValidZlibHeader(unsigned char method, unsigned char flags) {
  return (method & 0x0F) == 8 && (method >> 4) <= 7 && (flags & 0x20) == 0 &&
         ((method << 8) | flags) % 31 == 0;
}

}  // namespace

BlockStream::BlockStream(bool compressed, std::int64_t contentLimit)
    : compressed_(compressed), limit_(contentLimit) {}

// Block data in order: header bytes up to the first byte 0, then the file's bytes.
BlockState BlockStream::Take(const char* bytes, std::size_t count) {
  if (!headerDone_) {
    const void* zero = std::memchr(bytes, 0, count);
    const std::size_t upTo = zero ? static_cast<const char*>(zero) - bytes : count;
    if (header_.size() + upTo > MaxBlockHeader) return BlockState::Damaged;
    header_.append(bytes, upTo);
    if (!zero) return BlockState::Going;
    headerDone_ = true;
    ignoring_ = header_.empty();
    if (!ignoring_ && !sink_->Header(header_)) return BlockState::Damaged;
    bytes += upTo + 1;
    count -= upTo + 1;
  }
  if (ignoring_ || count == 0) return BlockState::Going;
  if (content_ + static_cast<std::int64_t>(count) > limit_) return BlockState::TooLarge;
  content_ += static_cast<std::int64_t>(count);
  while (count > 0) {
    const std::size_t room = ContentPiece - pending_.size();
    const std::size_t part = count < room ? count : room;
    pending_.insert(pending_.end(), bytes, bytes + part);
    bytes += part;
    count -= part;
    if (pending_.size() == ContentPiece) Flush();
  }
  return BlockState::Going;
}

void BlockStream::Flush() {
  if (!pending_.empty()) sink_->Content(pending_.data(), pending_.size());
  pending_.clear();
}

int BlockStream::TakeInflated(const char* bytes, std::size_t count) {
  adler_ = static_cast<std::uint32_t>(
      adler32(adler_, reinterpret_cast<const Bytef*>(bytes), static_cast<uInt>(count)));
  state_ = Take(bytes, count);
  return state_ == BlockState::Going ? 0 : 1;
}

BlockState BlockStream::ReadStored(BlockInput& input) {
  const char* bytes = nullptr;
  while (std::size_t count = input.Next(bytes)) {
    const BlockState state = Take(bytes, count);
    if (state != BlockState::Going) return state;
  }
  return BlockState::Ended;
}

// A zlib stream: its header, the deflate data through inflateBack (which needs no
// more than its window, and brings no gzip code into the stub), and the Adler-32
// of the inflated bytes after it.
BlockState BlockStream::ReadCompressed(BlockInput& input) {
  StoredBytes stored(input);
  unsigned char method = 0, flags = 0;
  if (!stored.Byte(method) || !stored.Byte(flags) || !ValidZlibHeader(method, flags))
    return BlockState::Damaged;
  const std::unique_ptr<unsigned char[]> window(new unsigned char[32768]);
  z_stream stream{};
  if (inflateBackInit(&stream, 15, window.get()) != Z_OK) return BlockState::Damaged;
  Inflation inflation{stored, *this};
  stream.next_in = Z_NULL;
  stream.avail_in = 0;
  const int status = inflateBack(&stream, PullStored, &inflation, PushInflated, &inflation);
  // What the inflater took but did not use is the tail of the current piece.
  stored.GiveBack(stream.avail_in);
  inflateBackEnd(&stream);
  if (state_ != BlockState::Going) return state_;  // refused by the header or the limit
  if (status != Z_STREAM_END) return BlockState::Damaged;
  std::uint32_t check = 0;
  for (int i = 0; i < 4; ++i) {
    unsigned char byte = 0;
    if (!stored.Byte(byte)) return BlockState::Damaged;
    check = (check << 8) | byte;
  }
  return check == adler_ ? BlockState::Ended : BlockState::Damaged;
}

BlockState BlockStream::Read(BlockInput& input, BlockSink& sink) {
  sink_ = &sink;
  pending_.reserve(ContentPiece);
  const BlockState state = compressed_ ? ReadCompressed(input) : ReadStored(input);
  Flush();
  return state_ = state;
}

}  // namespace kv
