// A file block read piece by piece: its stored bytes inflated as they come (or
// taken as they are) and split into the header and the file's bytes, with buffers
// of a fixed size whatever the block's size. No process-wide state. Used by the
// extraction, which writes each piece of a file as soon as it is inflated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

// Where the stored bytes of a block come from.
class BlockInput {
 public:
  // The next piece of the stored bytes, valid until the next call; 0 when there are
  // no more (the block's end, or a read error).
  virtual std::size_t Next(const char*& bytes) = 0;

 protected:
  ~BlockInput() = default;
};

// Where the pieces of a block's data go.
class BlockSink {
 public:
  // The header, once its byte 0 has arrived; false refuses the block (damaged).
  virtual bool Header(const std::string& header) = 0;
  // The next piece of the file's bytes.
  virtual void Content(const char* bytes, std::size_t count) = 0;

 protected:
  ~BlockSink() = default;
};

enum class BlockState {
  Going,     // more stored bytes are expected
  Ended,     // the block's data is complete
  Damaged,   // not a valid stream, truncated, a refused or over-long header
  TooLarge,  // the file's bytes would exceed the limit
};

// The longest header a block may have before its byte 0.
constexpr std::size_t MaxBlockHeader = 64 * 1024;

class BlockStream {
 public:
  // compressed: the stored bytes are a zlib stream; contentLimit: the most file
  // bytes the block may give.
  BlockStream(bool compressed, std::int64_t contentLimit);
  BlockStream(const BlockStream&) = delete;
  BlockStream& operator=(const BlockStream&) = delete;

  // Reads the stored bytes from input to their end (a compressed block: to its
  // stream's end; later bytes are not data): Ended, Damaged (also when the input
  // stops short) or TooLarge. A block with no byte 0 at all (or an empty header)
  // gives the sink nothing.
  BlockState Read(BlockInput& input, BlockSink& sink);
  std::int64_t ContentBytes() const { return content_; }

  // For the inflater's callbacks.
  int TakeInflated(const char* bytes, std::size_t count);

 private:
  BlockState Take(const char* bytes, std::size_t count);
  BlockState ReadStored(BlockInput& input);
  BlockState ReadCompressed(BlockInput& input);
  void Flush();

  bool compressed_;
  std::int64_t limit_;
  BlockSink* sink_ = nullptr;
  bool headerDone_ = false;
  bool ignoring_ = false;   // the header was empty: the rest of the block writes nothing
  std::string header_;
  std::int64_t content_ = 0;
  std::uint32_t adler_ = 1;  // Adler-32 of the inflated bytes
  std::vector<char> pending_;  // file bytes gathered for one larger write
  BlockState state_ = BlockState::Going;
};

}  // namespace kv
