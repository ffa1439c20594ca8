// A whole block inflated into memory, for the builder's report and the tests. In a
// file of its own: the stub reads blocks as streams (block_stream.cpp) and so does not
// link zlib's inflate with its gzip code.
#include "package/blocks.h"

#include <zlib.h>

namespace kv {

bool InflateBlock(const std::string& compressed, std::string& output, void (*pump)(),
                  std::int64_t limit) {
  output.clear();
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  // One byte of room beyond the limit tells a stream that ends exactly at the limit
  // from one that goes on.
  const std::size_t most = limit > 0 ? static_cast<std::size_t>(limit) + 1 : 1;
  std::size_t capacity = ((compressed.size() + 255) / 256) * 256;
  if (capacity < 256) capacity = 256;
  if (capacity > most) capacity = most;
  int status = Z_OK;
  for (;;) {
    if (stream.total_out == capacity) {
      if (capacity >= most) break;
      capacity = capacity > most / 2 ? most : capacity * 2;
    }
    output.resize(capacity);
    stream.next_out = reinterpret_cast<Bytef*>(&output[stream.total_out]);
    stream.avail_out = static_cast<uInt>(capacity - stream.total_out);
    const uLong before = stream.total_out;
    const uLong inBefore = stream.avail_in;
    status = inflate(&stream, Z_NO_FLUSH);
    if (pump) pump();
    if (status == Z_STREAM_END) break;
    if (status != Z_OK && status != Z_BUF_ERROR) break;          // data or memory error
    if (stream.total_out == before && stream.avail_in == inBefore) break;  // no progress
  }
  const bool tooLarge = stream.total_out >= most;
  output.resize(tooLarge ? most - 1 : stream.total_out);
  inflateEnd(&stream);
  return status == Z_STREAM_END && !tooLarge;
}

}  // namespace kv
