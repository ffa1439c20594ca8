// A file block read piece by piece: the same header and bytes as inflating it whole,
// whatever the pieces, and the limits that make a block damaged.
#include "package/block_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "package/blocks.h"
#include "package/package_writer.h"

namespace kv {
namespace {

// Records every Header call and appends all content. Setting refuse makes Header return false, to
// see how the stream treats a rejected header.
struct Collected : BlockSink {
  bool refuse = false;
  int headers = 0;
  std::string header, content;
  bool Header(const std::string& text) override {
    ++headers;
    header = text;
    return !refuse;
  }
  void Content(const char* bytes, std::size_t count) override { content.append(bytes, count); }
};

// The stored bytes in random pieces (1 byte to 70 KiB).
struct RandomPieces : BlockInput {
  RandomPieces(const std::string& stored, std::mt19937& random) : stored(stored), random(random) {}
  // Once at reaches the end, the cap makes the piece 0, and returning 0 ends the input.
  std::size_t Next(const char*& bytes) override {
    const std::size_t piece = std::min<std::size_t>(1 + random() % 70000, stored.size() - at);
    bytes = stored.data() + at;
    at += piece;
    return piece;
  }
  const std::string& stored;
  std::mt19937& random;
  std::size_t at = 0;
};

// Each call builds a fresh BlockStream with its own limit, so no state carries over between cases.
BlockState FeedInPieces(const std::string& stored, bool compressed, std::int64_t limit, Collected& sink,
               std::mt19937& random) {
  BlockStream stream(compressed, limit);
  RandomPieces pieces(stored, random);
  return stream.Read(pieces, sink);
}

// The fixed seed repeats the noise and the piece sizes on every run. The contents are: empty, one
// byte, 3 MiB of one letter (very compressible), incompressible noise, and content holding a zero
// byte, which must not be taken for the header's end.
TEST(BlockStream, PiecesGiveWhatInflatingWholeGives) {
  std::mt19937 random(18);
  std::string noise(300000, '\0');
  for (char& ch : noise) ch = static_cast<char>(random());
  const std::string contents[] = {"", "x", std::string(3 << 20, 'a'), noise,
                                  std::string("with\0zero", 9)};
  for (const std::string& content : contents) {
    std::string data;
    ASSERT_TRUE(BuildBlockData("dir\\File.bin*/S", 12345, content, data));
    for (bool compressed : {true, false}) {
      Collected sink;
      // Compressed data must be inflated by the stream, and raw data passed through. Either way
      // the output must equal what SplitBlockData gives on the raw block.
      const std::string stored = compressed ? DeflateBlock(data) : data;
      ASSERT_EQ(FeedInPieces(stored, compressed, 1LL << 32, sink, random), BlockState::Ended)
          << content.size() << " compressed " << compressed;
      std::string header, expected;
      ASSERT_TRUE(SplitBlockData(data, header, expected));
      EXPECT_EQ(sink.headers, 1);
      EXPECT_EQ(sink.header, header);
      EXPECT_TRUE(sink.content == expected) << content.size();
    }
  }
}

TEST(BlockStream, DamagedAndOverLargeBlocks) {
  std::mt19937 random(5);
  std::string data;
  // Five MiB of zeros deflate to a small stream, so the limit cases test the inflated size, not
  // the stored size.
  ASSERT_TRUE(BuildBlockData("big.bin", 0, std::string(5 << 20, '\0'), data));
  const std::string stream = DeflateBlock(data);
  const std::int64_t size = 5 << 20;
  struct Case { std::string stored; bool compressed; std::int64_t limit; BlockState state; };
  std::string corrupt = stream;
  corrupt[stream.size() / 2] ^= 0x55;
  // Flipping a byte two from the end damages the Adler-32 trailer, even if the flip in the middle
  // happened to decode.
  corrupt[stream.size() - 2] ^= 0x55;  // the Adler-32 at the latest
  // The last case is raw data whose header runs MaxBlockHeader + 1 bytes before its zero byte. It
  // counts as damaged without any inflating.
  const Case cases[] = {
      {stream, true, size, BlockState::Ended},                // exactly at the limit
      {stream, true, size - 1, BlockState::TooLarge},         // one byte over
      {data, false, size - 1, BlockState::TooLarge},
      {stream.substr(0, stream.size() - 3), true, size, BlockState::Damaged},  // truncated
      {corrupt, true, size, BlockState::Damaged},
      {stream + "after the stream", true, size, BlockState::Ended},  // not data
      {"\x78\xBB" + stream.substr(2), true, size, BlockState::Damaged},  // a preset dictionary
      {"\x78\x9D" + stream.substr(2), true, size, BlockState::Damaged},  // header check fails
      {"not zlib data", true, size, BlockState::Damaged},
      {"", true, size, BlockState::Damaged},                  // no stream at all
      {std::string(MaxBlockHeader + 1, 'h') + '\0', false, size, BlockState::Damaged},
  };
  for (const Case& c : cases) {
    Collected sink;
    EXPECT_EQ(FeedInPieces(c.stored, c.compressed, c.limit, sink, random), c.state)
        << c.stored.size() << " limit " << c.limit;
    // Whatever the result, the sink never receives more bytes than the limit.
    EXPECT_LE(static_cast<std::int64_t>(sink.content.size()), c.limit);
  }
}

// Data with no zero byte, or with the zero byte first (an empty header), ends normally, yet Header
// is never called and nothing is written.
TEST(BlockStream, BlocksThatWriteNothingAndARefusedHeader) {
  std::mt19937 random(9);
  for (const std::string& data : {std::string("no zero byte at all"), std::string("\0abc", 4)}) {
    Collected sink;
    EXPECT_EQ(FeedInPieces(DeflateBlock(data), true, 100, sink, random), BlockState::Ended);
    EXPECT_EQ(sink.headers, 0);
    EXPECT_EQ(sink.content, "");
  }
  Collected refusing;
  refusing.refuse = true;
  std::string data;
  ASSERT_TRUE(BuildBlockData("..\\evil.txt", 0, "bytes", data));
  // Once the sink refuses the header, the block is reported damaged and none of its bytes reach
  // the sink.
  EXPECT_EQ(FeedInPieces(data, false, 100, refusing, random), BlockState::Damaged);
  EXPECT_EQ(refusing.content, "");
}

}  // namespace
}  // namespace kv
