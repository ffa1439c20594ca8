// The package writer against the readers: every field and flag, language tables,
// volumes, sign-ready setups, names and the space table.
#include "package/package_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include "package/blocks.h"
#include "package/checksum.h"
#include "package/file_info.h"
#include "package/token.h"

namespace kv {
namespace {

// A folder of this run's inputs and setups, removed when the test program ends.
struct ScratchFolder {
  // The folder name includes the process id, so runs at the same time do not share a folder.
  std::string path = std::string(KAVRIN_BINARY_DIR) + "/writer_test_" + std::to_string(getpid());
  ScratchFolder() { mkdir(path.c_str(), 0755); }
  ~ScratchFolder() { std::filesystem::remove_all(path); }
};

std::string Folder() {
  // This is a function-local static, so the folder is made on the first call, shared by every test
  // and removed by its destructor when the program exits.
  static const ScratchFolder folder;
  return folder.path;
}

std::string WriteInput(const std::string& name, const std::string& bytes) {
  const std::string path = Folder() + "/" + name;
  // The stream is a temporary, so it is flushed and closed before WriteInput returns the path.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string ReadAll(const std::string& path) {
  // A file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Stub() {
  // The stub is 1024 bytes of 0xCC, so the package starts at 1024. Bytes 248-255 stay 0xCC, and
  // the sign-ready test relies on the writer overwriting them.
  std::string stub(1024, '\xCC');
  stub.replace(0, 2, "MZ");
  stub.replace(256, 2, "PE");
  return stub;
}

std::string Noise(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string text(size, '\0');
  for (char& ch : text) ch = static_cast<char>(random());
  return text;
}

PackageFile Input(const std::string& name, const std::string& bytes, std::uint32_t date = 0x5A8C6000) {
  PackageFile file;
  // On disk the file name has '\' replaced by '_' so that it stays a single file in the folder;
  // the package name is kept as given.
  file.sourcePath = WriteInput(ReplaceChar(name, '\\', '_'), bytes);
  file.name = name;
  file.dosDate = date;
  file.size = bytes.size();
  return file;
}

// What a stub would extract: files by name (blocks appended), dates, run entry, block counts.
struct Extracted {
  // The maps are keyed by name inside the package. files gathers the content of every block of a
  // name in order, and blocks counts those blocks.
  std::map<std::string, std::string> files;
  std::map<std::string, std::uint32_t> dates;
  std::map<std::string, int> blocks;
  std::string runEntry;
  bool checksumsAccepted = true;
  int volumes = 0;
};

// Follows the volumes starting from firstVolume. In each one it checks the trailer and checksum,
// then walks the blocks from the package start to the trailer.
Extracted Extract(const std::string& firstVolume) {
  Extracted out;
  std::string path = firstVolume;
  int blockCounter = 0;
  for (int number = 1;; ++number) {
    const std::string bytes = ReadAll(path);
    const ByteSource source = SourceOverText(bytes);
    TrailerRecord record;
    EXPECT_TRUE(ReadTrailer(source, record)) << path;
    ++out.volumes;
    // The checksum is recomputed from the file on disk using the trailer size read from the
    // record. A single rejected volume clears the flag for good.
    out.checksumsAccepted &= ChecksumAccepted(PackageChecksum(path, record.trailerSize), record.checksum);
    std::int64_t length = TrailerEnd(source);
    std::int64_t position = record.packageStart;
    // The walk stops once 74 bytes or fewer are left before the trailer end, which is where the
    // trailer begins.
    while (length - position > 74) {
      PackageBlock block;
      EXPECT_TRUE(ReadBlock(source, position, block));
      position = block.next;
      // The first blockCount blocks of the first volume (language, update and optional web) are
      // descriptor blocks and are skipped. blockCounter carries across volumes, so later volumes
      // skip none.
      if (++blockCounter <= record.blockCount) continue;
      std::string data = block.data, header, content;
      // Only blocks with a positive storedLength are inflated; the others are used as they are.
      if (block.storedLength > 0) EXPECT_TRUE(InflateBlock(block.data, data));
      if (!SplitBlockData(data, header, content)) continue;
      const BlockHeader h = ParseBlockHeader(header);
      if (h.runEntrySet) out.runEntry = h.runEntry;
      // Appending means a file cut into several blocks, even across volumes, is put back together
      // in order.
      out.files[h.name] += content;
      out.dates[h.name] = h.dosDate;
      ++out.blocks[h.name];
    }
    // The blocks must end exactly where the 74-byte trailer starts, with no gap and no overrun.
    EXPECT_EQ(position, length - 74) << path;
    // Only a volume that sets the multi-volume flag leads on to a next one; for volume 2
    // VolumeName gives the first name plus ".002".
    if (!(record.flags & FlagMultiVolume)) break;
    path = VolumeName(firstVolume, number + 1);
  }
  return out;
}

PackagePlan BasePlan() {
  PackagePlan plan;
  plan.stub = Stub();
  std::string error;
  // Three languages: English with markup and a button list, German with a font, and French with an
  // empty s1.
  EXPECT_TRUE(BuildLanguageTable(
      {{"English", {{"s0", "Setup of Demo"}, {"s8", "Please insert <B>DISK #<DISK_NUM></B>"},
                    {"BtnText", "|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|"}}},
       {"German", {{"s0", "Installation"}, {"FontName", "Arial"}}},
       {"French", {{"s1", ""}}}},
      plan.languageTable, error)) << error;
  UpdateFields update;
  update.infoUrl = "http://example.test/info";
  update.infoFileName = "Demo.info";
  update.agentName = "DemoAgent.exe";
  update.scrambledToken = ScrambleToken("PRODUCT-7");
  update.runHidden = true;
  EXPECT_TRUE(BuildUpdateBlock(update, plan.updateBlock));
  return plan;
}

TEST(WritePackage, RoundTripsEveryFieldAndFlag) {
  PackagePlan plan = BasePlan();
  WebFields web;
  web.url = "http://example.test/dl";
  web.fileName = "DemoSetup.exe";
  web.scrambledToken = ScrambleToken("WEB-42");
  web.fileSize = "987654";
  web.alwaysDownload = true;
  ASSERT_TRUE(BuildWebBlock(web, plan.webBlock));
  plan.withWebBlock = true;
  // These bits leave out the multi-volume flag, because that is set by the writer only when there
  // are several volumes.
  plan.flags = FlagShowTempNotice | FlagRelaunchFromTemp | FlagShowActivityBar | FlagLogFlag;
  plan.webStub = plan.confirmDownload = plan.makeAgent = plan.isAgent = true;
  PackageFile engine = Input("Engine.exe", "engine bytes");
  engine.runText = "*/S /LANG=1";
  // Covered here are a name with a backslash, a date with the high bits set, an empty file and a
  // 100000-byte file of noise.
  plan.files = {engine, Input("docs\\Read me.txt", "hello\r\n", 0xFFFF0000u),
                Input("empty.dat", ""), Input("noise.bin", Noise(100000, 3))};

  const std::string out = Folder() + "/all.exe";
  std::vector<std::string> volumes;
  std::string error;
  ASSERT_TRUE(WritePackage(plan, out, volumes, error)) << error;
  ASSERT_EQ(volumes, std::vector<std::string>{out});

  const TGFileInfo info(out);
  ASSERT_TRUE(info.HasPackage());
  // There are three descriptor blocks because of the web block. The start is 1024, the stub size,
  // and the file count is 4.
  EXPECT_EQ(info.Trailer().blockCount, 3);
  EXPECT_EQ(info.Trailer().packageStart, 1024u);
  EXPECT_EQ(info.Trailer().fileCount, 4);
  EXPECT_TRUE(info.ShowTempNotice() && info.RelaunchFromTemp() && info.ShowActivityBar() && info.LogFlag());
  EXPECT_FALSE(info.MultiVolume());
  EXPECT_TRUE(info.WebStub() && info.ConfirmDownload() && info.MakeAgent() && info.IsAgent());
  EXPECT_EQ(info.InfoUrl(), "http://example.test/info");
  EXPECT_EQ(info.InfoFileName(), "Demo.info");
  EXPECT_EQ(info.OriginalInfoName(), "Demo.original");
  EXPECT_EQ(info.AgentName(), "DemoAgent.exe");
  EXPECT_EQ(info.ProductToken(true), "PRODUCT-7");
  EXPECT_TRUE(info.RunHidden());
  EXPECT_EQ(info.WebUrl(), "http://example.test/dl");
  EXPECT_EQ(info.WebFileName(), "DemoSetup.exe");
  EXPECT_EQ(info.WebFileSize(), "987654");
  EXPECT_TRUE(info.WebAlwaysDownload());
  EXPECT_EQ(info.WebToken(true), "WEB-42");
  EXPECT_TRUE(info.SameWebToken(info));

  // Language table: three blocks, each readable by name and key.
  const std::string& table = info.LanguageTable();
  ASSERT_EQ(ListCount(table), 3);
  const std::string english = ListItem(table, 0, ""), german = ListItem(table, 1, "");
  EXPECT_EQ(ListItem(english, 0, ""), "English");
  EXPECT_EQ(ListValue(english, "s8"), "Please insert <B>DISK #<DISK_NUM></B>");
  // The key lookup ignores case: "btntext" finds "BtnText".
  EXPECT_EQ(ListValue(english, "btntext"), "|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|");
  EXPECT_EQ(ListValue(german, "FontName"), "Arial");
  // s1 is present but empty, so the fourth argument is returned rather than the "missing" default.
  EXPECT_EQ(ListValue(ListItem(table, 2, ""), "s1", "missing", "empty"), "empty");

  const Extracted x = Extract(out);
  EXPECT_TRUE(x.checksumsAccepted);
  EXPECT_EQ(x.files.size(), 4u);
  EXPECT_EQ(x.files.at("Engine.exe"), "engine bytes");
  EXPECT_EQ(x.files.at("docs\\Read me.txt"), "hello\r\n");
  EXPECT_EQ(x.files.at("empty.dat"), "");
  EXPECT_EQ(x.files.at("noise.bin"), Noise(100000, 3));
  EXPECT_EQ(x.dates.at("docs\\Read me.txt"), 0xFFFF0000u);
  EXPECT_EQ(x.runEntry, "Engine.exe*/S /LANG=1");

  // Space table: the files and the agent (stub and descriptor plus a trailer).
  const std::uint64_t agent = info.DescriptorEnd() + 74;
  EXPECT_EQ(AgentSize(plan), agent);
  const std::uint64_t plain = 12 + 7 + 0 + 100000 + agent;
  EXPECT_EQ(info.SpaceNeeded(0u), static_cast<double>(plain));
  // Sizes are rounded up to whole clusters: 12 becomes 4096 and 100000 becomes 102400 (25
  // clusters). The empty file would add 0.
  auto rounded = [](std::uint64_t size, std::uint64_t c) { return (size + c - 1) / c * c; };
  EXPECT_EQ(info.SpaceNeeded(4096u),
            static_cast<double>(rounded(12, 4096) + rounded(7, 4096) + rounded(100000, 4096) +
                                rounded(agent, 4096)));
}

// FullSpeed is a trailing field: without it the blocks are what older builders wrote
// (five fields), with it the fields between stay empty and older stubs read nothing new.
TEST(DescriptorBlocks, FullSpeedIsATrailingFieldWrittenOnlyWhenSet) {
  UpdateFields update;
  update.infoUrl = "http://example.test/info";
  update.runHidden = true;
  WebFields web;
  web.url = "http://example.test/dl";
  std::string updateBlock, webBlock;
  ASSERT_TRUE(BuildUpdateBlock(update, updateBlock));
  ASSERT_TRUE(BuildWebBlock(web, webBlock));
  EXPECT_EQ(updateBlock, "|http://example.test/info||||1|");
  EXPECT_EQ(webBlock, "|http://example.test/dl|||||");
  update.fullSpeed = web.fullSpeed = true;
  ASSERT_TRUE(BuildUpdateBlock(update, updateBlock));
  ASSERT_TRUE(BuildWebBlock(web, webBlock));
  // After the five old fields come three empty ones, and the flag is the ninth field. In the web
  // block the five old fields are followed by one empty field and the flag is the seventh.
  EXPECT_EQ(updateBlock, "|http://example.test/info||||1||||1|");
  EXPECT_EQ(webBlock, "|http://example.test/dl|||||||1|");

  PackagePlan plan = BasePlan();
  plan.updateBlock = updateBlock;
  plan.webBlock = webBlock;
  plan.withWebBlock = true;
  const std::string out = Folder() + "/fullspeed.exe";
  std::vector<std::string> volumes;
  std::string error;
  ASSERT_TRUE(WritePackage(plan, out, volumes, error)) << error;
  const TGFileInfo info(out);
  EXPECT_TRUE(info.UpdateFullSpeed() && info.WebFullSpeed() && info.RunHidden());
  EXPECT_EQ(info.InfoUrl(), "http://example.test/info");
  // Empty input gives no package, and both FullSpeed getters are false.
  const TGFileInfo plain = TGFileInfo::FromSource(SourceOverText(std::string()));
  EXPECT_FALSE(plain.UpdateFullSpeed() || plain.WebFullSpeed());
}

TEST(WritePackage, LargeFilesAreCutIntoBlocksOfAtMostFourMebibytes) {
  PackagePlan plan = BasePlan();
  // 9 MiB + 5 bytes are cut into 4 MiB, 4 MiB and 1 MiB + 5, which is three blocks. There is no
  // web block, so the block count is 2.
  const std::string big = Noise(9 * 1024 * 1024 + 5, 11);
  plan.files = {Input("big.bin", big)};
  const std::string out = Folder() + "/big.exe";
  std::vector<std::string> volumes;
  std::string error;
  ASSERT_TRUE(WritePackage(plan, out, volumes, error)) << error;
  const Extracted x = Extract(out);
  EXPECT_EQ(x.blocks.at("big.bin"), 3);
  EXPECT_TRUE(x.files.at("big.bin") == big);
  EXPECT_TRUE(x.checksumsAccepted);
  EXPECT_EQ(TGFileInfo(out).Trailer().blockCount, 2);
}

TEST(WritePackage, VolumesAreCompletePackagesWithNoBlockAcrossThem) {
  PackagePlan plan = BasePlan();
  // A volume size of 40000 bytes, with 380000 bytes of input, forces many volumes.
  plan.volumeSize = 40000;
  plan.flags = FlagRelaunchFromTemp;
  plan.files = {Input("a.bin", Noise(50000, 1)), Input("b.txt", std::string(300000, 'b')),
                Input("c.bin", Noise(30000, 2))};
  const std::string out = Folder() + "/vol.exe";
  std::vector<std::string> volumes;
  std::string error;
  ASSERT_TRUE(WritePackage(plan, out, volumes, error)) << error;
  ASSERT_GE(volumes.size(), 3u);
  for (std::size_t i = 0; i < volumes.size(); ++i) {
    const std::string bytes = ReadAll(volumes[i]);
    // Each volume must fit the limit and be a whole package. Only the first carries the stub and
    // is a PE image, and later volumes start their package at 0.
    EXPECT_LE(bytes.size(), 40000u) << volumes[i];
    const TGFileInfo info = TGFileInfo::FromSource(SourceOverText(bytes));
    EXPECT_TRUE(info.HasPackage());
    // Every volume except the last sets the multi-volume flag, which is what Extract follows.
    EXPECT_EQ(info.MultiVolume(), i + 1 < volumes.size()) << volumes[i];
    EXPECT_TRUE(info.RelaunchFromTemp());
    EXPECT_EQ(info.Trailer().packageStart, i == 0 ? 1024u : 0u);
    EXPECT_EQ(IsPEImage(bytes), i == 0);
  }
  EXPECT_EQ(volumes[1], out + ".002");
  const Extracted x = Extract(out);
  EXPECT_EQ(x.volumes, static_cast<int>(volumes.size()));
  EXPECT_TRUE(x.checksumsAccepted);
  EXPECT_EQ(x.files.at("a.bin"), Noise(50000, 1));
  EXPECT_EQ(x.files.at("b.txt"), std::string(300000, 'b'));
  EXPECT_EQ(x.files.at("c.bin"), Noise(30000, 2));
  EXPECT_GT(x.blocks.at("a.bin"), 1);
}

TEST(WritePackage, VolumeSizeBelowTheStubIsRefusedWithoutLeftovers) {
  PackagePlan plan = BasePlan();
  // 1000 is smaller than the 1024-byte stub, so no volume could hold it. Neither the output nor a
  // ".kavrin-part" file may be left behind.
  plan.volumeSize = 1000;
  plan.files = {Input("a.bin", "a")};
  const std::string out = Folder() + "/tiny.exe";
  std::vector<std::string> volumes;
  std::string error;
  EXPECT_FALSE(WritePackage(plan, out, volumes, error));
  EXPECT_NE(error.find("volume size"), std::string::npos);
  EXPECT_NE(access(out.c_str(), F_OK), 0);
  EXPECT_NE(access((out + ".kavrin-part").c_str(), F_OK), 0);
}

TEST(WritePackage, MissingInputOrBadStubLeavesNothing) {
  PackagePlan plan = BasePlan();
  PackageFile missing;
  missing.sourcePath = Folder() + "/does-not-exist";
  missing.name = "x.bin";
  missing.size = 10;
  // The missing input's path must show up in the error, and no output may be written.
  plan.files = {Input("ok.bin", "ok"), missing};
  const std::string out = Folder() + "/missing.exe";
  std::vector<std::string> volumes;
  std::string error;
  EXPECT_FALSE(WritePackage(plan, out, volumes, error));
  EXPECT_NE(error.find("does-not-exist"), std::string::npos);
  EXPECT_NE(access(out.c_str(), F_OK), 0);
  EXPECT_NE(access((out + ".kavrin-part").c_str(), F_OK), 0);

  plan.files.pop_back();
  // Overwriting byte 257 breaks the "PE" mark, so the stub is refused with an error that mentions
  // PE.
  plan.stub[257] = 'X';
  EXPECT_FALSE(WritePackage(plan, out, volumes, error));
  EXPECT_NE(error.find("PE"), std::string::npos);
  EXPECT_NE(access(out.c_str(), F_OK), 0);
}

TEST(WritePackage, SignReadyStoresTheEndAndStaysAcceptedWithASignature) {
  PackagePlan plan = BasePlan();
  plan.signReady = true;
  plan.files = {Input("a.txt", "alpha")};
  const std::string out = Folder() + "/signed.exe";
  std::vector<std::string> volumes;
  std::string error;
  ASSERT_TRUE(WritePackage(plan, out, volumes, error)) << error;
  std::string bytes = ReadAll(out);
  // With sign-ready the stored end is the size of the unsigned file.
  EXPECT_EQ(PackageEndOfImage(bytes), static_cast<std::int64_t>(bytes.size()));
  const std::uint32_t before = PackageChecksum(SourceOverText(bytes), 74);
  // What a signing tool does: touch the PE header, append a certificate table.
  bytes[300] ^= 0x77;
  bytes += Noise(5000, 9);
  const TGFileInfo info = TGFileInfo::FromSource(SourceOverText(bytes));
  ASSERT_TRUE(info.HasPackage());
  EXPECT_EQ(PackageChecksum(SourceOverText(bytes), 74), before);
  EXPECT_TRUE(ChecksumAccepted(before, info.Trailer().checksum));

  // Without sign-ready the words are written as 0, whatever the stub held.
  plan.signReady = false;
  // The stub's end word is set to nonzero bytes here, yet the output must still read 0.
  plan.stub.replace(252, 4, "\x01\x02\x03\x04");
  ASSERT_TRUE(WritePackage(plan, out, volumes, error)) << error;
  EXPECT_EQ(PackageEndOfImage(ReadAll(out)), 0);
}

TEST(BuildLanguageTable, SeparatorsAvoidEveryContentAndRefuseWhenNoneIsFree) {
  std::string table, error;
  // The value holds | and ^, so the separators chosen must avoid both. The block's separator, its
  // first character, must differ from the table's.
  ASSERT_TRUE(BuildLanguageTable({{"English", {{"s0", "a|b^c"}}}}, table, error));
  const char inner = ListItem(table, 0, "")[0];
  EXPECT_NE(table[0], inner);
  EXPECT_EQ(ListValue(ListItem(table, 0, ""), "s0"), "a|b^c");
  // When the value holds all of |^!~@#$&* and \xFF the block cannot be written, and the error
  // names the language.
  EXPECT_FALSE(BuildLanguageTable({{"English", {{"s0", "|^!~@#$&*\xFF"}}}}, table, error));
  EXPECT_NE(error.find("English"), std::string::npos);
  // Each block can still be written, but no character is left for the table.
  EXPECT_FALSE(BuildLanguageTable({{"A", {{"s0", "|^!~@#$&"}}}, {"B", {{"s0", "\xFF"}}}}, table, error));
  EXPECT_NE(error.find("table"), std::string::npos);
  // An empty list of languages succeeds and gives an empty table.
  ASSERT_TRUE(BuildLanguageTable({}, table, error));
  EXPECT_EQ(table, "");
}

TEST(PackageNameProblem, NamesMustStayInsideTheDestination) {
  // These names are allowed: "x..y.bin" is not a parent step, and "console.txt" and "com10" are
  // not device names.
  for (const char* good : {"a.txt", "docs\\b.txt", "docs/sub/c d.txt", "x..y.bin", "console.txt", "com10"}) {
    EXPECT_EQ(PackageNameProblem(good), "") << good;
  }
  for (const char* bad : {"", "..\\x", "a\\..\\..\\x", "\\abs.txt", "/abs.txt", "\\\\server\\share\\x",
                          "C:\\x", "c:x", "file.txt:stream", "a\\\\b", "a\\.\\b", "dir\\", "a*b",
                          "a|b", "a?b", "a<b", "a\tb", "trailing.", "trailing ", "CON", "dir\\nul.txt",
                          "com1.log", "LPT9"}) {
    EXPECT_NE(PackageNameProblem(bad), "") << bad;
  }
  // Forward slashes are turned into backslashes.
  EXPECT_EQ(PackageNameOf("a/b/c"), "a\\b\\c");
}

TEST(FillSpaceTable, PlainCountAndWholeClusters) {
  std::uint32_t table[SpaceTableEntries];
  // Entry 0 is the plain total. In entry i each size is rounded up to 256 × 2^i: at 512, 513
  // becomes 1024 and 70000 becomes 70144; at 65536, 1, 512 and 513 each take one cluster and 70000
  // takes two.
  FillSpaceTable({0, 1, 512, 513, 70000}, table);
  EXPECT_EQ(table[0], 0u + 1 + 512 + 513 + 70000);
  EXPECT_EQ(table[1], 0u + 512 + 512 + 1024 + 70144);
  EXPECT_EQ(table[4], 0u + 4096 + 4096 + 4096 + 73728);
  EXPECT_EQ(table[8], 0u + 65536 * 3 + 131072);
  // 0xFFFFFFFF + 2 is held at 0xFFFFFFFF instead of wrapping to 1.
  FillSpaceTable({0xFFFFFFFFull, 2}, table);
  EXPECT_EQ(table[0], 0xFFFFFFFFu);
}

}  // namespace
}  // namespace kv
