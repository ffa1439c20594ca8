// Package trailer and descriptor: hand-written byte fixtures, not made by the writer.
#include "package/file_info.h"
#include "package/trailer.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace kv {
namespace {

// Writes value little-endian into bytes[offset..offset+3]; the caller must make sure those four
// bytes exist.
void PutWord(std::string& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string Word(std::uint32_t value) {
  std::string bytes(4, '\0');
  PutWord(bytes, 0, value);
  return bytes;
}

// A 300-byte stub with the fixed PE layout.
std::string Stub() {
  // The package data starts right after this stub, at offset 300. Bytes 248-255 are zeroed so that
  // no package end position is set. "MZ" at 0 and "PE" at 256 make the file count as a PE image.
  std::string stub(300, '\x90');
  stub.replace(0, 2, "MZ");
  stub.replace(248, 8, std::string(8, '\0'));
  stub.replace(256, 2, "PE");
  return stub;
}

// A block is a little-endian length word followed by that many bytes of text.
std::string Block(const std::string& text) { return Word(static_cast<std::uint32_t>(text.size())) + text; }

// A trailer of n bytes (n >= 5): record bytes as given (cut or padded), then the size.
std::string Trailer(std::string record, int n) {
  // With n = 66 the record keeps only bytes 0-61, losing the flags at 65 and bytes 66-69. With n =
  // 90 it is padded with 16 zeros after the 70 record bytes.
  record.resize(static_cast<std::size_t>(n - 4), '\0');
  return record + Word(static_cast<std::uint32_t>(n));
}

// 70 record bytes with a block count, package start, magic bytes and flags.
std::string Record(int blockCount, std::uint32_t start, const std::string& magicBytes,
                   unsigned char flags = 0, const std::string& bytes66to69 = std::string(4, '\0')) {
  // Record layout as built here: byte 1 holds the block count, word 4 the package start, word 8
  // the file count (7), bytes 12-15 the magic, word 16 the checksum, words 28-60 nine space
  // entries (1000 through 9000), byte 65 the flags and bytes 66-69 after that.
  std::string record(70, '\0');
  record[1] = static_cast<char>(blockCount);
  PutWord(record, 4, start);
  PutWord(record, 8, 7);
  record.replace(12, 4, magicBytes);
  PutWord(record, 16, 0xDEADBEEF);
  for (int i = 0; i < 9; ++i) PutWord(record, 28 + 4 * i, 1000u * (i + 1));
  record[65] = static_cast<char>(flags);
  record.replace(66, 4, bytes66to69);
  return record;
}

// kReversed holds the same four bytes as kMagic in reverse order; only kMagic makes a package.
const std::string kMagic("\x1D\x2C\x3B\x4A", 4);
const std::string kReversed("\x4A\x3B\x2C\x1D", 4);

std::string Package(int blockCount, const std::string& magicBytes, int trailerSize = 74,
                    unsigned char flags = 0x1F) {
  std::string file = Stub();
  // The stub is 300 bytes, so the package start is always 300 here. Bytes 66-69 are all 1, which
  // together with the default flags 0x1F turns every getter on.
  const auto start = static_cast<std::uint32_t>(file.size());
  file += Block("#|English|s0=Hi|#") + Block("|url|info.ini|Agent.exe||1|") + Block("|web|");
  file += Trailer(Record(blockCount, start, magicBytes, flags, "\x01\x01\x01\x01"), trailerSize);
  return file;
}

TEST(Trailer, MagicInTheRightByteOrderMakesAPackage) {
  const std::string file = Package(2, kMagic);
  TrailerRecord record;
  EXPECT_TRUE(ReadTrailer(SourceOverText(file), record));
  EXPECT_EQ(record.packageStart, 300u);
  EXPECT_EQ(record.fileCount, 7);
  EXPECT_EQ(record.checksum, 0xDEADBEEFu);
  EXPECT_EQ(record.spaceTable[8], 9000u);
  EXPECT_EQ(record.trailerSize, 74);

  // The same file with the magic bytes reversed is rejected both by ReadTrailer and by TGFileInfo.
  const std::string reversed = Package(2, kReversed);
  EXPECT_FALSE(ReadTrailer(SourceOverText(reversed), record));
  EXPECT_FALSE(TGFileInfo::FromSource(SourceOverText(reversed)).HasPackage());
}

// A file cut short or with a wrong magic has no package, and nothing of the bytes
// where its trailer would stand may count: a set flag there would make a download
// that lost its last byte relaunch itself as a CD setup.
TEST(Trailer, DamagedTrailerKeepsNothingButNoPackage) {
  // Set bits ahead of the blocks: a size word misread from a cut file (0x4A01 with
  // the last record byte 1) points there.
  std::string whole = Stub() + std::string(20000, '\xFF');
  const auto start = static_cast<std::uint32_t>(whole.size());
  whole += Block("#|English|s0=Hi|#") + Block("|url|info.ini|Agent.exe||1|") + Block("|web|");
  whole += Trailer(Record(3, start, kMagic, 0x1F, "\x01\x01\x01\x01"), 74);
  std::string wrongMagic = whole;
  // Trailer start + 12 is the first magic byte; flipping one of its bits must be enough to reject
  // the package.
  wrongMagic[wrongMagic.size() - 74 + 12] ^= 0x01;
  struct Case { const char* what; std::string file; };
  const Case cases[] = {{"cut by 1", whole.substr(0, whole.size() - 1)},
                        {"cut by 2", whole.substr(0, whole.size() - 2)},
                        {"cut by 3", whole.substr(0, whole.size() - 3)},
                        {"magic alone wrong", wrongMagic},
                        {"no trailer at all", Stub()}};
  for (const Case& c : cases) {
    TrailerRecord record;
    EXPECT_FALSE(ReadTrailer(SourceOverText(c.file), record)) << c.what;
    // On failure the record must equal a default-built one; comparing the two encodings checks
    // every field at once.
    EXPECT_EQ(EncodeTrailer(record), EncodeTrailer(TrailerRecord())) << c.what;
    EXPECT_EQ(record.trailerSize, 0) << c.what;
    const TGFileInfo info = TGFileInfo::FromSource(SourceOverText(c.file));
    EXPECT_FALSE(info.HasPackage()) << c.what;
    // None of the flag getters may report true when there is no package.
    EXPECT_FALSE(info.ShowTempNotice() || info.MultiVolume() || info.RelaunchFromTemp() ||
                 info.ShowActivityBar() || info.LogFlag()) << c.what;
    EXPECT_FALSE(info.WebStub() || info.ConfirmDownload() || info.MakeAgent() || info.IsAgent())
        << c.what;
    EXPECT_EQ(info.AgentName(), "") << c.what;
  }
}

TEST(Trailer, EncodeAndDecodeAreInverse) {
  const std::string record = Record(3, 1234567, kMagic, 0x15, std::string("\x01\x00\x02\x00", 4));
  // EncodeTrailer writes the 70 record bytes unchanged and then appends the trailer size 74 as a
  // word.
  const std::string encoded = EncodeTrailer(DecodeTrailerRecord(record));
  EXPECT_EQ(encoded, record + Word(74));
}

TEST(Trailer, ShortTrailerLeavesTheLaterFieldsZero) {
  // A 66-byte trailer stores only 62 record bytes. The flags and bytes 66-69 are gone, so their
  // getters are false. spaceTable[8] (bytes 60-63) keeps only its two low bytes, and 9000 = 0x2328
  // needs no more. AgentName comes from the update block and so still reads.
  const TGFileInfo info = TGFileInfo::FromSource(SourceOverText(Package(2, kMagic, 66)));
  ASSERT_TRUE(info.HasPackage());
  EXPECT_EQ(info.Trailer().trailerSize, 66);
  EXPECT_EQ(info.Trailer().spaceTable[8], 9000u);
  EXPECT_FALSE(info.ShowTempNotice() || info.MultiVolume() || info.RelaunchFromTemp() ||
               info.ShowActivityBar() || info.LogFlag());
  EXPECT_FALSE(info.WebStub() || info.ConfirmDownload() || info.MakeAgent() || info.IsAgent());
  EXPECT_EQ(info.AgentName(), "Agent.exe");
}

TEST(Trailer, LongTrailerReadsOnlyTheFirst70Bytes) {
  // A 90-byte trailer: the record is its first 70 bytes; 16 more follow before the size.
  std::string file = Stub();
  // Two empty blocks take bytes 300-307, so the record right after them names 300 as the start.
  file += Block("") + Block("");
  std::string record = Record(2, 300, kMagic, 0x02);
  // The size word says 90, yet the record read back reports a trailer size of 74.
  file += record + std::string(16, '\x55') + Word(90);
  TrailerRecord read;
  ASSERT_TRUE(ReadTrailer(SourceOverText(file), read));
  EXPECT_EQ(read.trailerSize, 74);
  EXPECT_EQ(read.flags, 0x02);
}

TEST(Trailer, FlagsAndBytes66To69) {
  const TGFileInfo info = TGFileInfo::FromSource(SourceOverText(Package(2, kMagic)));
  // With flags 0x1F and bytes 66-69 each set to 1, every getter reads true.
  EXPECT_TRUE(info.ShowTempNotice() && info.MultiVolume() && info.RelaunchFromTemp() &&
              info.ShowActivityBar() && info.LogFlag());
  EXPECT_TRUE(info.WebStub() && info.ConfirmDownload() && info.MakeAgent() && info.IsAgent());
  struct Case { unsigned char flags; bool notice, multi, relaunch, bar, log, noPauses; };
  // Bits 0x01 through 0x20 map one-to-one to the six getters. 0xC0 sets none of them.
  const Case cases[] = {{0x01, true, false, false, false, false, false},
                        {0x02, false, true, false, false, false, false},
                        {0x04, false, false, true, false, false, false},
                        {0x08, false, false, false, true, false, false},
                        {0x10, false, false, false, false, true, false},
                        {0x20, false, false, false, false, false, true},
                        {0xC0, false, false, false, false, false, false}};
  for (const Case& c : cases) {
    const TGFileInfo one = TGFileInfo::FromSource(SourceOverText(Package(2, kMagic, 74, c.flags)));
    EXPECT_EQ(one.ShowTempNotice(), c.notice) << int(c.flags);
    EXPECT_EQ(one.MultiVolume(), c.multi) << int(c.flags);
    EXPECT_EQ(one.RelaunchFromTemp(), c.relaunch) << int(c.flags);
    EXPECT_EQ(one.ShowActivityBar(), c.bar) << int(c.flags);
    EXPECT_EQ(one.LogFlag(), c.log) << int(c.flags);
    EXPECT_EQ(one.NoPauses(), c.noPauses) << int(c.flags);
  }
}

TEST(Trailer, BlockCountDecidesWhetherTheWebBlockIsRead) {
  struct Case { int stored; int read; bool web; };
  // A stored count of 0 is read as 2. Only a count of 3 makes the reader take the third (web)
  // block.
  const Case cases[] = {{0, 2, false}, {2, 2, false}, {3, 3, true}};
  for (const Case& c : cases) {
    const TGFileInfo info = TGFileInfo::FromSource(SourceOverText(Package(c.stored, kMagic)));
    EXPECT_EQ(info.Trailer().blockCount, c.read) << c.stored;
    EXPECT_EQ(info.WebBlock(), c.web ? "|web|" : "") << c.stored;
    EXPECT_EQ(info.LanguageTable(), "#|English|s0=Hi|#");
    EXPECT_EQ(info.UpdateBlock(), "|url|info.ini|Agent.exe||1|");
  }
}

TEST(Trailer, SignedSetupIsFoundBeforeTheSignature) {
  std::string file = Package(2, kMagic);
  const auto end = static_cast<std::uint32_t>(file.size());
  // The end word at 252 is set to the size before 5000 signature bytes are appended. The reader
  // must look for the trailer at that position, not at the file end.
  PutWord(file, 252, end);
  file += std::string(5000, '\x33');
  const ByteSource source = SourceOverText(file);
  EXPECT_EQ(ReadPackageEnd(source), end);
  EXPECT_EQ(PackageEndOfImage(file), end);
  const TGFileInfo info = TGFileInfo::FromSource(source);
  ASSERT_TRUE(info.HasPackage());
  EXPECT_EQ(info.AgentName(), "Agent.exe");
}

TEST(Trailer, PackageEndWithOnlyTheHighWordCountsAsSet) {
  std::string file = Package(2, kMagic);
  // A high word of 1 with a low word of 0 gives an end of 2^32. It counts as set even though the
  // low word is 0.
  PutWord(file, 248, 1);
  const ByteSource source = SourceOverText(file);
  EXPECT_EQ(ReadPackageEnd(source), 0x100000000LL);
  EXPECT_EQ(TrailerEnd(source), 0x100000000LL);
  TrailerRecord record;
  EXPECT_FALSE(ReadTrailer(source, record));  // nothing lies at 4 GiB in this small file
}

TEST(Trailer, PeTestUsesTheFixedOffsets) {
  std::string file = Package(2, kMagic);
  const auto end = static_cast<std::uint32_t>(file.size());
  file += std::string(100, '\0');
  PutWord(file, 252, end);
  EXPECT_TRUE(TGFileInfo::FromSource(SourceOverText(file)).HasPackage());
  file[257] = 'X';  // no "PE" at 256: the end position is not consulted, the trailer is not at the end
  EXPECT_FALSE(IsPEImage(SourceOverText(file)));
  EXPECT_FALSE(TGFileInfo::FromSource(SourceOverText(file)).HasPackage());
}

TEST(Trailer, SizesOutsideFiveToTheTrailerEndMeanNoPackage) {
  const std::string body = Stub() + Block("") + Block("") + Record(2, 300, kMagic);
  // The sizes tried are 0 and 4 (below 5), -1 and INT32_MIN (negative once read as signed), and
  // 2000 (longer than the 382-byte file).
  for (std::int64_t n : {0LL, 4LL, -1LL, static_cast<long long>(INT32_MIN), 2000LL}) {
    const std::string file = body + Word(static_cast<std::uint32_t>(n));
    TrailerRecord record;
    EXPECT_FALSE(ReadTrailer(SourceOverText(file), record)) << n;
    EXPECT_EQ(record.trailerSize, 0) << n;
  }
  TrailerRecord record;
  // A 3-byte text and a path that does not exist both fail without an error of any other kind.
  EXPECT_FALSE(ReadTrailer(SourceOverText(std::string("abc")), record));
  EXPECT_FALSE(ReadTrailer(std::string("/nonexistent/kavrin/setup.exe"), record));
}

TEST(Descriptor, BlockLengthsAreClampedToTheFile) {
  auto withBlocks = [](const std::string& blocks) {
    // The record gives a block count of 3, so all three blocks are read.
    const std::string record = Record(3, 300, kMagic);
    return Stub() + blocks + Trailer(record, 74);
  };
  // A negative length gives an empty block (and no bytes are skipped).
  TGFileInfo negative = TGFileInfo::FromSource(SourceOverText(
      withBlocks(Word(static_cast<std::uint32_t>(-5)) + Block("|u|") + Block("|w|"))));
  EXPECT_EQ(negative.LanguageTable(), "");
  EXPECT_EQ(negative.UpdateBlock(), "|u|");
  EXPECT_EQ(negative.WebBlock(), "|w|");
  TGFileInfo lowest = TGFileInfo::FromSource(SourceOverText(
      withBlocks(Word(0x80000000u) + Block("|u|") + Block("|w|"))));
  EXPECT_EQ(lowest.LanguageTable(), "");
  EXPECT_EQ(lowest.UpdateBlock(), "|u|");
  // A length past the end gives the bytes that are there, without a huge allocation.
  TGFileInfo huge = TGFileInfo::FromSource(SourceOverText(withBlocks(Word(0x7FFFFFFF) + "|x|")));
  EXPECT_EQ(huge.LanguageTable().substr(0, 3), "|x|");
  EXPECT_EQ(huge.LanguageTable().size(), 3u + 74u);
  EXPECT_EQ(huge.UpdateBlock(), "");
}

TEST(FileInfo, UpdateAndWebGetters) {
  std::string file = Stub();
  // The update block is url|info path|agent|token|hidden. The web block uses ^ as its separator
  // and still parses: url^file^always^token^size.
  file += Block("") + Block("|http://x/u|http://x/dir\\sub/Product.v2.ini|Agent.exe|tok|1|") +
          Block("^http://x/web^setup.exe^1^wt^123456^");
  file += Trailer(Record(3, 300, kMagic), 74);
  const TGFileInfo info = TGFileInfo::FromSource(SourceOverText(file));
  EXPECT_EQ(info.InfoUrl(), "http://x/u");
  // The file name is taken after the last '\' or '/' of the info path.
  EXPECT_EQ(info.InfoFileName(), "Product.v2.ini");
  // The part before the first dot of Product.v2.ini is kept, which gives Product.original.
  EXPECT_EQ(info.OriginalInfoName(), "Product.original");
  EXPECT_EQ(info.AgentName(), "Agent.exe");
  // Passing false gives the stored token text without decoding it.
  EXPECT_EQ(info.ProductToken(false), "tok");
  EXPECT_TRUE(info.RunHidden());
  EXPECT_EQ(info.WebUrl(), "http://x/web");
  EXPECT_EQ(info.WebFileName(), "setup.exe");
  EXPECT_TRUE(info.WebAlwaysDownload());
  EXPECT_EQ(info.WebToken(false), "wt");
  EXPECT_EQ(info.WebFileSize(), "123456");
  // "wt" does not decode: it matches nothing, not even itself.
  EXPECT_FALSE(info.SameWebToken(info));
}

TEST(FileInfo, RunHiddenAndAlwaysDownloadNeedExactlyOne) {
  // Only the exact text "1" turns these on: "01", "1 ", "true" and an empty field all read as
  // false.
  for (const char* value : {"01", "1 ", "true", ""}) {
    std::string file = Stub();
    file += Block("") + Block(std::string("|a|b|c|d|") + value + "|") +
            Block(std::string("|a|b|") + value + "|d|e|");
    file += Trailer(Record(3, 300, kMagic), 74);
    const TGFileInfo info = TGFileInfo::FromSource(SourceOverText(file));
    EXPECT_FALSE(info.RunHidden()) << value;
    EXPECT_FALSE(info.WebAlwaysDownload()) << value;
  }
}

TEST(FileInfo, MissingFileGivesZerosAndEmptyTexts) {
  const TGFileInfo info("/nonexistent/kavrin/setup.exe");
  EXPECT_FALSE(info.HasPackage());
  EXPECT_FALSE(info.IsAgent() || info.LogFlag() || info.MultiVolume() || info.WebStub());
  EXPECT_EQ(info.AgentName(), "");
  // With no space table every cluster size gives 0. The empty info name leaves just ".original".
  EXPECT_EQ(info.SpaceNeeded(4096u), 0.0);
  EXPECT_EQ(info.OriginalInfoName(), ".original");
}

TEST(SpaceNeeded, LargestClusterThresholdNotAboveTheClusterSizeWins) {
  const TGFileInfo info = TGFileInfo::FromSource(SourceOverText(Package(2, kMagic)));
  struct Case { std::uint32_t cluster; double expected; };
  // Entry i belongs to clusters of 256 x 2^i bytes: 3000-byte clusters take entry 3 (2048).
  const Case cases[] = {{0, 1000}, {511, 1000}, {512, 2000}, {3000, 4000}, {4096, 5000},
                        {65535, 8000}, {65536, 9000}, {1u << 20, 9000}};
  // 0 and 511 both take entry 0 (1000), and 65535 takes entry 7 (32768). Clusters of 65536 bytes
  // or more all take entry 8 (9000).
  for (const Case& c : cases) EXPECT_EQ(info.SpaceNeeded(c.cluster), c.expected) << c.cluster;
}

}  // namespace
}  // namespace kv
