// Package checksum: word arithmetic, the 1234 rules, the size limit, signed setups.
#include "package/checksum.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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

TEST(ChecksumAccepted, EqualValuesOrEither1234) {
  struct Case { std::uint32_t computed, stored; bool accepted; };
  const Case cases[] = {{5, 5, true}, {5, 6, false}, {1234, 6, true}, {6, 1234, true}, {0, 0, true}};
  for (const Case& c : cases) EXPECT_EQ(ChecksumAccepted(c.computed, c.stored), c.accepted);
}

}  // namespace
}  // namespace kv
