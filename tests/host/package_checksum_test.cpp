// Package checksum: word arithmetic, the 1234 rules, the size limit, signed setups.
#include "package/checksum.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>
#include <string>

#include "package/trailer.h"

namespace kv {
namespace {

std::string Word(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

std::string TempPath(const char* name) {
  return std::string(KAVRIN_BINARY_DIR) + "/checksum_test_" + std::to_string(getpid()) + "_" + name;
}

// A sparse file of size bytes (zeros).
std::string ZeroFile(const char* name, off_t size) {
  const std::string path = TempPath(name);
  FILE* file = std::fopen(path.c_str(), "wb");
  EXPECT_NE(file, nullptr);
  EXPECT_EQ(ftruncate(fileno(file), size), 0);
  std::fclose(file);
  return path;
}

TEST(PackageChecksum, RegionOf16BytesSumsWordsOneAndTwo) {
  const std::string file = Word(1) + Word(20) + Word(300) + Word(4000) + std::string(74, '\x7F');
  EXPECT_EQ(PackageChecksum(SourceOverText(file), 74), 21u);
}

TEST(PackageChecksum, EachFullReadWithRoomLeftAddsTheConstant) {
  // 3 full reads and a short one; R0 = 3 * 4096 + 100 - 74.
  std::string file(3 * 4096 + 100, '\0');
  for (std::size_t i = 0; i + 4 <= file.size(); i += 4) file.replace(i, 4, Word(static_cast<std::uint32_t>(i)));
  std::uint64_t expected = 0;
  const std::int64_t r0 = static_cast<std::int64_t>(file.size()) - 74;
  std::int64_t r = r0;
  for (std::size_t i = 0; i + 4 <= file.size(); i += 4) {
    r -= 4;
    if (r > 4) expected += i;
    if ((i + 4) % 4096 == 0 && r > 4) expected += 1234;
  }
  EXPECT_EQ(PackageChecksum(SourceOverText(file), 74), static_cast<std::uint32_t>(expected));
  // Words wrap modulo 2^32.
  const std::string big = Word(0xFFFFFFFF) + Word(2) + std::string(8 + 74, '\0');
  EXPECT_EQ(PackageChecksum(SourceOverText(big), 74), 1u);
}

TEST(PackageChecksum, FiftyMebibytesAreSummedOneByteMoreIsSkipped) {
  const std::string exact = ZeroFile("exact", 52428800);
  // Zeros add only the constant: once per full read after which the region goes on.
  const std::uint32_t reads = (52428800 - 74 - 5) / 4096;
  EXPECT_EQ(PackageChecksum(exact, 74), reads * 1234u);
  EXPECT_NE(PackageChecksum(exact, 74), 1234u);
  const std::string over = ZeroFile("over", 52428801);
  EXPECT_EQ(PackageChecksum(over, 74), 1234u);
  std::remove(exact.c_str());
  std::remove(over.c_str());
}

TEST(PackageChecksum, UnreadableFileGivesTheSkipValue) {
  EXPECT_EQ(PackageChecksum(std::string("/nonexistent/kavrin/setup.exe"), 74), 1234u);
}

std::string SignedImage(std::uint32_t endLow, std::uint32_t endHigh) {
  std::string image(2048, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + 3);
  image.replace(0, 2, "MZ");
  image.replace(256, 2, "PE");
  image.replace(248, 4, Word(endHigh));
  image.replace(252, 4, Word(endLow));
  return image;
}

TEST(PackageChecksum, SignedSetupSkipsTheHeadersAndWhatFollowsThePackage) {
  const std::string image = SignedImage(1500, 0);
  const std::uint32_t sum = PackageChecksum(SourceOverText(image), 74);
  // The same sum by hand: words from 512 while they end 5 bytes before 1500 - 74.
  std::uint32_t expected = 0;
  std::int64_t r = 1500 - 74 - 512;
  for (std::size_t i = 512; i + 4 <= image.size(); i += 4) {
    r -= 4;
    if (r > 4) {
      expected += static_cast<unsigned char>(image[i]) | (static_cast<unsigned char>(image[i + 1]) << 8) |
                  (static_cast<unsigned char>(image[i + 2]) << 16) |
                  (static_cast<std::uint32_t>(static_cast<unsigned char>(image[i + 3])) << 24);
    }
  }
  EXPECT_EQ(sum, expected);
  std::string changed = image;
  changed[300] ^= 0x5A;               // a header byte (the PE checksum field, say)
  changed[1500 - 74 + 16] ^= 0x5A;    // the trailer's checksum field
  changed[1900] ^= 0x5A;              // the signature
  changed += "more signature";
  EXPECT_EQ(PackageChecksum(SourceOverText(changed), 74), sum);
  changed[600] ^= 0x01;               // a package byte
  EXPECT_NE(PackageChecksum(SourceOverText(changed), 74), sum);
}

TEST(PackageChecksum, HighWordAloneDoesNotMoveTheRegion) {
  const std::string image = SignedImage(0, 1);
  std::string plain = image;
  plain.replace(248, 4, Word(0));
  // Both run from offset 0 to the file end; they differ only by the high word itself.
  EXPECT_EQ(PackageChecksum(SourceOverText(image), 74) - PackageChecksum(SourceOverText(plain), 74), 1u);
}

// The sum as the format states it: reads of exactly 4096 bytes, word by word.
std::uint32_t SumByFourKiBReads(const std::string& file, std::int32_t trailerSize) {
  const ByteSource source = SourceOverText(file);
  std::int64_t end = static_cast<std::int64_t>(file.size());
  std::uint32_t lowEnd = 0;
  if (file.size() >= 258 && file.compare(0, 2, "MZ") == 0 && file.compare(256, 2, "PE") == 0) {
    for (int i = 0; i < 4; ++i) lowEnd |= static_cast<std::uint32_t>(static_cast<unsigned char>(file[252 + i])) << (8 * i);
    if (lowEnd) end = lowEnd;
  }
  std::int64_t r = end - trailerSize, offset = 0;
  if (lowEnd) offset = 512, r -= 512;
  std::uint32_t sum = 0;
  for (;;) {
    unsigned char buffer[4096];
    const std::int64_t got = source.readAt(source.context, offset, buffer, 4096);
    for (std::int64_t i = 0; i + 4 <= got; i += 4) {
      r -= 4;
      if (r > 4) sum += buffer[i] | (buffer[i + 1] << 8) | (buffer[i + 2] << 16) |
                        (static_cast<std::uint32_t>(buffer[i + 3]) << 24);
    }
    if (r > 4) sum += 1234;
    if (got < 4096) return sum;
    offset += got;
  }
}

// Large reads walked in 4096-byte slices must give exactly the sum of 4096-byte reads:
// random lengths, lengths at and around the slice and read sizes, short and long
// trailers, plain files and signed setups whose package end lies anywhere.
TEST(PackageChecksum, LargeReadsGiveTheSumOfFourKiBReads) {
  std::mt19937 random(18);
  std::vector<std::int64_t> lengths = {0, 3, 4, 74, 75, 79, 600, 4095, 4096, 4097, 8192, 8200};
  for (std::int64_t base : {ChecksumReadSize, 2 * ChecksumReadSize, 3 * ChecksumReadSize})
    for (std::int64_t delta : {-4097, -4096, -5, -1, 0, 1, 4, 74, 4096, 4170})
      lengths.push_back(base + delta);
  for (int i = 0; i < 40; ++i) lengths.push_back(random() % (3 * ChecksumReadSize + 9000));
  std::string bytes(3 * ChecksumReadSize + 10000, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  for (std::int64_t length : lengths) {
    std::string file = bytes.substr(0, static_cast<std::size_t>(length));
    for (std::int32_t trailer : {74, 4, 66, 4101}) {
      EXPECT_EQ(PackageChecksum(SourceOverText(file), trailer), SumByFourKiBReads(file, trailer))
          << "length " << length << " trailer " << trailer;
    }
    if (length < 600) continue;
    // A signed setup: headers at 0 and a package end position short of the file end.
    file.replace(0, 2, "MZ");
    file.replace(256, 2, "PE");
    const std::uint32_t endLow = 520 + static_cast<std::uint32_t>(random() % (length - 520));
    file.replace(252, 4, Word(endLow));
    EXPECT_EQ(PackageChecksum(SourceOverText(file), 74), SumByFourKiBReads(file, 74))
        << "signed, length " << length << " end " << endLow;
  }
}

TEST(ChecksumAccepted, EqualValuesOrEither1234) {
  struct Case { std::uint32_t computed, stored; bool accepted; };
  const Case cases[] = {{5, 5, true}, {5, 6, false}, {1234, 6, true}, {6, 1234, true}, {0, 0, true}};
  for (const Case& c : cases) EXPECT_EQ(ChecksumAccepted(c.computed, c.stored), c.accepted);
}

}  // namespace
}  // namespace kv
