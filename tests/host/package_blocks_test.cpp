// Package blocks: reading with clamped lengths, headers and the run entry, zlib, lists.
#include "package/blocks.h"
#include "package/package_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "system/text.h"

namespace kv {
namespace {

// Encodes a value as a little-endian 32-bit word, the length prefix of a block.
std::string Word(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

TEST(ReadBlock, StoredAndCompressedLengths) {
  // A block whose stored length is -5 still reads five bytes: storedLength keeps the sign as
  // written while the data uses its size.
  const std::string file = Word(static_cast<std::uint32_t>(-5)) + "abcde" + Word(5) + "12345" + "tail";
  PackageBlock block;
  ASSERT_TRUE(ReadBlock(SourceOverText(file), 0, block));
  EXPECT_EQ(block.storedLength, -5);
  EXPECT_EQ(block.data, "abcde");
  // next is 0 + 4 + 5 = 9; the second block then ends at 9 + 4 + 5 = 18.
  EXPECT_EQ(block.next, 9);
  ASSERT_TRUE(ReadBlock(SourceOverText(file), block.next, block));
  EXPECT_EQ(block.storedLength, 5);
  EXPECT_EQ(block.data, "12345");
  EXPECT_EQ(block.next, 18);
  // The file is 22 bytes long, so offset 20 leaves too few bytes for a length word.
  EXPECT_FALSE(ReadBlock(SourceOverText(file), 20, block));
}

TEST(ReadBlock, LengthsPastTheEndAreClampedBeforeAllocating) {
  // Declared lengths around the signed limit still return only the three bytes present, while next
  // lies past the end of the file, so a caller can see that the block overruns.
  for (std::uint32_t stored : {0x80000000u, 0x7FFFFFFFu, 0x80000001u}) {
    const std::string file = Word(stored) + "xyz";
    PackageBlock block;
    ASSERT_TRUE(ReadBlock(SourceOverText(file), 0, block)) << stored;
    EXPECT_EQ(block.data, "xyz") << stored;
    EXPECT_GT(block.next, static_cast<std::int64_t>(file.size())) << stored;
  }
}

TEST(InflateBlock, RoundTripsDeflatedAndStoredStreams) {
  std::mt19937 random(7);
  std::string noise(200000, '\0');
  for (char& ch : noise) ch = static_cast<char>(random());
  // Empty, one byte, 1 MiB of one letter, and 200000 random bytes that do not compress.
  const std::string texts[] = {"", "x", std::string(1 << 20, 'a'), noise};
  for (const std::string& text : texts) {
    const std::string stream = DeflateBlock(text);
    std::string out;
    ASSERT_TRUE(InflateBlock(stream, out)) << text.size();
    EXPECT_EQ(out, text);
    // Data that does not shrink is stored: at most the stored-mode overhead.
    EXPECT_LE(stream.size(), text.size() + 5 * (text.size() / 65535 + 2) + 6);
  }
  // Random data comes out larger than it went in, showing it was stored rather than compressed.
  EXPECT_GT(DeflateBlock(noise).size(), noise.size());  // stored, with its Adler-32
}

TEST(InflateBlock, BadStreamsFailWithoutHanging) {
  std::string out;
  EXPECT_FALSE(InflateBlock("", out));
  EXPECT_FALSE(InflateBlock("not zlib data", out));
  std::string stream = DeflateBlock(std::string(100000, 'q'));
  EXPECT_FALSE(InflateBlock(stream.substr(0, stream.size() / 2), out));  // truncated
  std::string corrupt = stream;
  // The last byte belongs to the Adler-32 trailer, so flipping one of its bits must fail the
  // check.
  corrupt[corrupt.size() - 1] ^= 1;  // the Adler-32 check
  EXPECT_FALSE(InflateBlock(corrupt, out));
  int pumps = 0;
  // A lambda without captures cannot see the local count, so a static pointer is used to reach it.
  static int* counter;
  counter = &pumps;
  // The callback is called at least once while this stream is inflated.
  ASSERT_TRUE(InflateBlock(stream, out, [] { ++*counter; }));
  EXPECT_GT(pumps, 0);
}

TEST(InflateBlock, StopsAtTheSizeLimit) {
  // A stream that inflates to 3 MiB of zeros, against a limit of 1 MiB.
  const std::string stream = DeflateBlock(std::string(3 << 20, '\0'), 9);
  std::string inflated;
  // Going over the limit fails but leaves exactly the limit's worth of bytes in the output.
  EXPECT_FALSE(InflateBlock(stream, inflated, nullptr, 1 << 20));
  EXPECT_EQ(inflated.size(), 1u << 20);
  EXPECT_TRUE(InflateBlock(stream, inflated, nullptr, 3 << 20));
  EXPECT_EQ(inflated.size(), 3u << 20);
  // The inflation cap must be at least twice the largest block data.
  EXPECT_GE(MaxInflatedBlock, MaxBlockFileData * 2);
}

TEST(BlockHeader, NameDateAndRunEntry) {
  struct Case { std::string header, name; std::uint32_t date; bool run; std::string runEntry; };
  const Case cases[] = {
      {"|Engine.exe*/S|1234|", "Engine.exe", 1234, true, "Engine.exe*/S"},
      {"|Data.bin|4294967295|", "Data.bin", 4294967295u, false, ""},  // dates from 2044 on
      {"|Data.bin|4294967296|", "Data.bin", 0, false, ""},
      {"|Data.bin|12x|", "Data.bin", 0, false, ""},
      {"|Data.bin|-5|", "Data.bin", 0, false, ""},
      {"|Setup.exe|0*/X|", "Setup.exe", 0, true, "|Setup.exe|0*/X|"},
      {"^a|b.txt*^7^", "a|b.txt", 7, true, "a|b.txt*"},
  };
  // The first character is the list delimiter; the name stops at "*", the date must be plain
  // decimal digits that fit 32 bits or becomes 0, and when "*" is in the date field the run entry
  // is the whole header.
  for (const Case& c : cases) {
    const BlockHeader h = ParseBlockHeader(c.header);
    EXPECT_EQ(h.name, c.name) << c.header;
    EXPECT_EQ(h.dosDate, c.date) << c.header;
    EXPECT_EQ(h.runEntrySet, c.run) << c.header;
    EXPECT_EQ(h.runEntry, c.runEntry) << c.header;
  }
}

TEST(BlockData, SplitsAtTheFirstZeroByte) {
  std::string header, content;
  EXPECT_TRUE(SplitBlockData(std::string("|a|1|\0x\0y", 9), header, content));
  EXPECT_EQ(header, "|a|1|");
  EXPECT_EQ(content, std::string("x\0y", 3));
  EXPECT_FALSE(SplitBlockData("no zero byte", header, content));
  // A zero byte at the very start means an empty header, which is rejected.
  EXPECT_FALSE(SplitBlockData(std::string("\0data", 5), header, content));
}

TEST(BuildDelimitedList, PicksTheFirstFreeCandidate) {
  std::string list;
  ASSERT_TRUE(BuildDelimitedList({"a", "b"}, list));
  EXPECT_EQ(list, "|a|b|");
  ASSERT_TRUE(BuildDelimitedList({"Engine.exe*/S", "x|y"}, list));
  EXPECT_EQ(list, "^Engine.exe*/S^x|y^");
  EXPECT_EQ(ListItem(list, 1, ""), "x|y");
  // Delimiters are tried in the order shown here, the first absent from every item being used;
  // when all nine occur, 0xFF is used instead.
  ASSERT_TRUE(BuildDelimitedList({"|^!~@#$&*"}, list));
  EXPECT_EQ(static_cast<unsigned char>(list[0]), 0xFFu);
  // Building fails when 0xFF is taken too, or when an item holds a zero byte.
  EXPECT_FALSE(BuildDelimitedList({"|^!~@#$&*\xFF"}, list));
  EXPECT_FALSE(BuildDelimitedList({std::string("a\0b", 3)}, list));
}

TEST(BuildBlockData, WritesWhatTheParserReads) {
  std::string data, header, content;
  // The content starts with a zero byte; splitting at the first zero byte still works because the
  // header itself holds none.
  ASSERT_TRUE(BuildBlockData("dir\\Engine.exe*/S /Q", 0xC0000000u, std::string("\0bin", 4), data));
  ASSERT_TRUE(SplitBlockData(data, header, content));
  EXPECT_EQ(content, std::string("\0bin", 4));
  const BlockHeader h = ParseBlockHeader(header);
  EXPECT_EQ(h.name, "dir\\Engine.exe");
  EXPECT_EQ(h.dosDate, 0xC0000000u);
  // The name drops everything from "*" on, while the run entry keeps the options.
  EXPECT_EQ(h.runEntry, "dir\\Engine.exe*/S /Q");
}

}  // namespace
}  // namespace kv
