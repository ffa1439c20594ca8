#include "package/block_stream.h"

#include <zlib.h>

#include <cstring>

namespace kv {
namespace {

constexpr std::size_t OutputPiece = 256 * 1024;

z_stream* Stream(void* stream) { return static_cast<z_stream*>(stream); }

}  // namespace

BlockStream::BlockStream(bool compressed, std::int64_t contentLimit)
    : compressed_(compressed), limit_(contentLimit) {
  if (!compressed_) return;
  auto* stream = new z_stream();
  if (inflateInit(stream) != Z_OK) {
    delete stream;
    state_ = BlockState::Damaged;
    return;
  }
  stream_ = stream;
  out_.resize(OutputPiece);
}

BlockStream::~BlockStream() {
  if (!stream_) return;
  inflateEnd(Stream(stream_));
  delete Stream(stream_);
}

// Block data in order: header bytes up to the first byte 0, then the file's bytes.
BlockState BlockStream::Take(const char* bytes, std::size_t count, BlockSink& sink) {
  if (!headerDone_) {
    const void* zero = std::memchr(bytes, 0, count);
    const std::size_t upTo = zero ? static_cast<const char*>(zero) - bytes : count;
    if (header_.size() + upTo > MaxBlockHeader) return BlockState::Damaged;
    header_.append(bytes, upTo);
    if (!zero) return BlockState::Going;
    headerDone_ = true;
    ignoring_ = header_.empty();
    if (!ignoring_ && !sink.Header(header_)) return BlockState::Damaged;
    bytes += upTo + 1;
    count -= upTo + 1;
  }
  if (ignoring_ || count == 0) return BlockState::Going;
  if (content_ + static_cast<std::int64_t>(count) > limit_) return BlockState::TooLarge;
  content_ += static_cast<std::int64_t>(count);
  sink.Content(bytes, count);
  return BlockState::Going;
}

BlockState BlockStream::Feed(const char* bytes, std::size_t count, BlockSink& sink) {
  if (state_ != BlockState::Going) return state_;
  if (!compressed_) return state_ = Take(bytes, count, sink);
  if (streamEnded_) return state_;  // bytes after the stream's end are not data
  z_stream* stream = Stream(stream_);
  stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
  stream->avail_in = static_cast<uInt>(count);
  do {
    stream->next_out = reinterpret_cast<Bytef*>(out_.data());
    stream->avail_out = static_cast<uInt>(out_.size());
    const int status = inflate(stream, Z_NO_FLUSH);
    const std::size_t made = out_.size() - stream->avail_out;
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
      return state_ = BlockState::Damaged;
    if (made > 0 && (state_ = Take(out_.data(), made, sink)) != BlockState::Going) return state_;
    if (status == Z_STREAM_END) {
      streamEnded_ = true;
      break;
    }
    if (status == Z_BUF_ERROR && made == 0) break;  // needs more input
  } while (stream->avail_in > 0 || stream->avail_out == 0);
  return state_;
}

BlockState BlockStream::Finish(BlockSink&) {
  if (state_ != BlockState::Going) return state_;
  if (compressed_ && !streamEnded_) return state_ = BlockState::Damaged;
  return state_ = BlockState::Ended;
}

}  // namespace kv
