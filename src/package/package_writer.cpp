// The package writer: descriptor texts, file blocks cut to fit, trailers, checksums.
// Output goes through stdio, which both toolchains provide.
#include "package/package_writer.h"

#include <cstdio>

#include <zlib.h>

#include "package/blocks.h"
#include "package/checksum.h"
#include "system/file_rules.h"

namespace kv {

// Deflates with zlib at level. The output buffer is compressBound plus 64 bytes, so the single
// Z_FINISH call can finish, and the string is then cut to total_out. If packing does not beat the
// stored-mode estimate, the data is deflated again at level 0.
std::string DeflateBlock(const std::string& data, int level) {
  auto deflateWith = [&data](int withLevel) {
    uLongf size = compressBound(static_cast<uLong>(data.size())) + 64;
    std::string out(size, '\0');
    z_stream stream{};
    deflateInit(&stream, withLevel);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
  };
  std::string packed = deflateWith(level);
  // Stored mode costs 5 bytes per 64 KiB piece plus the frame.
  const std::size_t storedSize = data.size() + 5 * (data.size() / 65535 + 1) + 6;
  // A requested level of 0 is never redone. Any other level falls back to stored mode when its
  // output is at least storedSize.
  if (level != 0 && packed.size() >= storedSize) packed = deflateWith(0);
  return packed;
}

namespace {

bool IsAsciiLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

// CON, NUL, COM1 and the like name devices, with or without an extension.
// Bytes a block of d data bytes takes at most: the length word, the zlib frame and
// stored mode's 5 bytes per 64 KiB piece (plus a closing empty piece).
std::int64_t WorstBlockSize(std::int64_t d) { return 4 + 6 + d + 5 * (d / 65535 + 2); }

// Largest block data that surely fits into room bytes.
std::int64_t DataRoom(std::int64_t room) {
  // Starts from an estimate and lowers d until the worst case fits. Example: room 1000 gives 975,
  // and WorstBlockSize(975) = 995 ≤ 1000. A small room can yield 0 or less, which FitChunk treats
  // as no room.
  std::int64_t d = room - 4 - 6 - 10 - 5 * (room / 65535 + 1);
  while (d > 0 && WorstBlockSize(d) > room) --d;
  return d;
}

// One volume being written under a temporary name.
struct Volume {
  std::FILE* file = nullptr;
  std::string tempPath;
  // Bytes appended through WriteBytes; PatchBytes overwrites existing bytes and leaves this count
  // unchanged.
  std::int64_t length = 0;
};

bool WriteBytes(Volume& volume, const std::string& bytes, std::string& error) {
  // The length grows only after a complete write.
  if (std::fwrite(bytes.data(), 1, bytes.size(), volume.file) != bytes.size()) {
    error = "cannot write " + volume.tempPath;
    return false;
  }
  volume.length += static_cast<std::int64_t>(bytes.size());
  return true;
}

bool PatchBytes(Volume& volume, std::int64_t offset, const std::string& bytes, std::string& error) {
  // Flushes first so the buffered appends reach the file before the seek. Afterwards it returns to
  // the end, so the next WriteBytes appends again.
  if (std::fflush(volume.file) != 0 || std::fseek(volume.file, static_cast<long>(offset), SEEK_SET) != 0 ||
      std::fwrite(bytes.data(), 1, bytes.size(), volume.file) != bytes.size() ||
      std::fseek(volume.file, 0, SEEK_END) != 0 || std::fflush(volume.file) != 0) {
    error = "cannot write " + volume.tempPath;
    return false;
  }
  return true;
}

std::string Word(std::uint32_t value) {
  std::string out(4, '\0');
  // Little-endian: 0x01020304 becomes the bytes 04 03 02 01.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return out;
}

// Appends the trailer, the package end position (sign-ready) and the checksum.
bool FinishVolume(Volume& volume, TrailerRecord record, bool signReady, std::string& error) {
  // The trailer is written with checksum 0. The real sum is patched in only after it has been
  // computed over the file.
  record.checksum = 0;
  if (!WriteBytes(volume, EncodeTrailer(record), error)) return false;
  // Writes the volume's length after the trailer, high word first, into the stub at
  // PackageEndHighOffset.
  if (signReady) {
    std::string words(8, '\0');
    const auto end = static_cast<std::uint64_t>(volume.length);
    words.replace(0, 4, Word(static_cast<std::uint32_t>(end >> 32)));
    words.replace(4, 4, Word(static_cast<std::uint32_t>(end & 0xFFFFFFFFu)));
    if (!PatchBytes(volume, PackageEndHighOffset, words, error)) return false;
  }
  // The checksum reads the file by its path, so every buffered byte has to be on disk first.
  if (std::fflush(volume.file) != 0) {
    error = "cannot write " + volume.tempPath;
    return false;
  }
  const std::uint32_t sum = PackageChecksum(volume.tempPath, TrailerBytes);
  // The trailer starts TrailerBytes before the end, and its checksum field sits 16 bytes into it.
  if (!PatchBytes(volume, volume.length - TrailerBytes + 16, Word(sum), error)) return false;
  const bool closed = std::fclose(volume.file) == 0;
  // Cleared even when fclose fails, so Discard does not close the file a second time.
  volume.file = nullptr;
  if (!closed) error = "cannot write " + volume.tempPath;
  return closed;
}

bool OpenVolume(Volume& volume, const std::string& path, std::string& error) {
  volume = Volume();
  volume.tempPath = path + ".kavrin-part";
  // "w+b" truncates any leftover temporary file and allows the reading and seeking that PatchBytes
  // needs.
  volume.file = std::fopen(volume.tempPath.c_str(), "w+b");
  if (!volume.file) {
    error = "cannot create " + volume.tempPath;
    return false;
  }
  return true;
}

// Closes any open file and removes every temporary name. Volumes that were already renamed no
// longer have one, and the result of remove is ignored.
void Discard(std::vector<Volume>& volumes) {
  for (Volume& volume : volumes) {
    if (volume.file) std::fclose(volume.file);
    volume.file = nullptr;
    std::remove(volume.tempPath.c_str());
  }
}

// Reads count bytes of an input file at offset.
bool ReadInput(const PackageFile& file, std::int64_t offset, std::int64_t count,
               std::string& bytes, std::string& error) {
  // Opens and closes the input for each block. If the file has shrunk since it was planned, the
  // short read fails.
  ReadHandle handle = OpenForReading(file.sourcePath);
  if (!handle) {
    error = "cannot read " + file.sourcePath;
    return false;
  }
  bytes = ReadSourceBytes(SourceOverFile(handle), offset, count);
  CloseReading(handle);
  if (static_cast<std::int64_t>(bytes.size()) != count) {
    error = "cannot read " + file.sourcePath + " (did it change during the build?)";
    return false;
  }
  return true;
}

}  // namespace

// Works on two levels. Each block becomes a delimited list of its name followed by key=value
// items, and those texts are then joined by a separator that none of them contains. An empty
// blocks vector gives an empty table and true.
bool BuildLanguageTable(const std::vector<LanguageBlockText>& blocks, std::string& table,
                        std::string& error) {
  std::vector<std::string> blockTexts;
  for (const LanguageBlockText& block : blocks) {
    std::vector<std::string> items{block.name};
    for (const auto& entry : block.entries) items.push_back(entry.first + "=" + entry.second);
    std::string text;
    if (!BuildDelimitedList(items, text)) {
      error = "language block " + block.name +
              ": its texts use every separator character (| ^ ! ~ @ # $ & * and byte 0xFF) "
              "or hold a byte 0";
      return false;
    }
    blockTexts.push_back(text);
  }
  table.clear();
  if (blockTexts.empty()) return true;
  if (!BuildDelimitedList(blockTexts, table)) {
    error = "language table: no separator character is left for the table "
            "(every candidate occurs in some block)";
    return false;
  }
  return true;
}

namespace {

// The fields after the first `always` ones are dropped from the end while they are empty.
std::vector<std::string> WithoutTrailingEmpty(std::vector<std::string> items, std::size_t always) {
  while (items.size() > always && items.back().empty()) items.pop_back();
  return items;
}

}  // namespace

bool BuildUpdateBlock(const UpdateFields& f, std::string& block) {
  // Field order 0–8 matches TGFileInfo's update-block indexes.
  return BuildDelimitedList(
      WithoutTrailingEmpty({f.infoUrl, f.infoFileName, f.agentName, f.scrambledToken,
                            f.runHidden ? "1" : "", f.signerPins, f.infoKey,
                            f.requireHttps ? "1" : "", f.fullSpeed ? "1" : ""},
                           5),
      block);
}

bool BuildWebBlock(const WebFields& f, std::string& block) {
  // Field order 0–7 matches TGFileInfo's web-block indexes, where field 2 is always-download and
  // field 4 is the size.
  return BuildDelimitedList(
      WithoutTrailingEmpty({f.url, f.fileName, f.alwaysDownload ? "1" : "", f.scrambledToken,
                            f.fileSize, f.signerPins, f.requireHttps ? "1" : "",
                            f.fullSpeed ? "1" : ""},
                           5),
      block);
}

// Example: "docs/readme.txt" is stored as "docs\readme.txt".
std::string PackageNameOf(const std::string& name) { return ReplaceChar(name, '/', '\\'); }

// Returns "" for an acceptable name, or else the first problem found. Whole-name checks come
// first, then each part between backslashes. Example: "a\..\b" fails on its ".." part.
std::string PackageNameProblem(const std::string& rawName) {
  const std::string name = PackageNameOf(rawName);
  if (name.empty()) return "the name is empty";
  if (name[0] == '\\') return "an absolute path or UNC path leaves the destination folder";
  if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') {
    return "a drive letter leaves the destination folder";
  }
  for (char ch : name) {
    const auto code = static_cast<unsigned char>(ch);
    if (ch == ':') return "\":\" (a drive or an alternate data stream) is not allowed";
    if (code < 32 || std::string("<>\"|?*").find(ch) != std::string::npos) {
      return std::string("the character ") + (code < 32 ? "with code " + std::to_string(code)
                                                        : std::string("\"") + ch + "\"") +
             " is not allowed in a file name";
    }
  }
  std::size_t start = 0;
  // A trailing or doubled backslash produces an empty part, which is rejected. The last part is
  // the one where find returns npos.
  for (;;) {
    const std::size_t end = name.find('\\', start);
    const std::string part = name.substr(start, end == std::string::npos ? std::string::npos
                                                                         : end - start);
    if (part == "..") return "\"..\" leaves the destination folder";
    if (part.empty() || part == ".") return "the name has an empty or \".\" part";
    if (part.back() == ' ' || part.back() == '.') return "a name part ends with a space or a dot";
    if (IsDeviceName(part)) return "\"" + part + "\" names a device";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return "";
}

// Entry i sums the sizes, each rounded up to a cluster of 256<<i bytes, while entry 0 uses exact
// byte counts. Example: for entry 1 (512), sizes 1000 and 1 give 1024 + 512 = 1536. Totals above
// 32 bits are capped at 0xFFFFFFFF.
void FillSpaceTable(const std::vector<std::uint64_t>& sizes, std::uint32_t table[SpaceTableEntries]) {
  for (int i = 0; i < SpaceTableEntries; ++i) {
    std::uint64_t total = 0;
    const std::uint64_t cluster = i == 0 ? 1 : (256ull << i);
    for (std::uint64_t size : sizes) total += (size + cluster - 1) / cluster * cluster;
    table[i] = total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(total);
  }
}

// Zero when no agent is made. Otherwise it is the stub, a trailer, the language table and the
// update block (with the web block when present) plus fixed extra bytes.
std::uint64_t AgentSize(const PackagePlan& plan) {
  if (!plan.makeAgent) return 0;
  std::uint64_t size = plan.stub.size() + TrailerBytes + 8 + plan.languageTable.size() +
                       plan.updateBlock.size();
  if (plan.withWebBlock) size += 4 + plan.webBlock.size();
  return size;
}

std::string VolumeName(const std::string& outputPath, int number) {
  std::string base = outputPath;
  // Example: "setup.001" with 2 gives "setup.002", and "setup.exe" with 2 gives "setup.exe.002".
  if (EndsWith(".001", base, false)) base.resize(base.size() - 4);
  return base + "." + ZeroPad(number, 3);
}

namespace {

// The volumes being written: all but the last are finished, the last takes the next
// block. record is the first volume's trailer; later volumes start at offset 0.
struct VolumeSet {
  const PackagePlan& plan;
  const std::string& outputPath;
  TrailerRecord record;
  // INT64_MAX when volumeSize is 0 or less, so the limit checks never trigger.
  std::int64_t limit;  // bytes per volume; no limit for a single file
  std::vector<Volume> volumes;
  // Whether the last volume already holds a file block, which is what allows FitChunk to move on
  // over a small room.
  bool blocksInLast = false;
};

// The package's own trailer: counts, flags and the space the files take.
TrailerRecord PackageRecord(const PackagePlan& plan, std::size_t stubSize) {
  TrailerRecord record;
  record.blockCount = plan.withWebBlock ? 3 : 2;
  record.packageStart = static_cast<std::uint32_t>(stubSize);
  record.fileCount = static_cast<std::int32_t>(plan.files.size());
  record.magic = PackageMagic;
  // The record leaves the multi-volume bit clear. StartNextVolume sets it on each volume it
  // finishes, so every volume except the last carries the bit.
  record.flags = plan.flags & static_cast<std::uint8_t>(~FlagMultiVolume);
  record.webStub = plan.webStub;
  record.confirmDownload = plan.confirmDownload;
  record.makeAgent = plan.makeAgent;
  record.isAgent = plan.isAgent;
  std::vector<std::uint64_t> sizes;
  for (const PackageFile& file : plan.files) sizes.push_back(file.size);
  // The agent to be built is counted as one more file in the space table.
  if (plan.makeAgent) sizes.push_back(AgentSize(plan));
  FillSpaceTable(sizes, record.spaceTable);
  return record;
}

std::uint64_t TotalFileBytes(const PackagePlan& plan) {
  std::uint64_t total = 0;
  for (const PackageFile& file : plan.files) total += file.size;
  return total;
}

// Ends the last volume with a multi-volume trailer and opens the next one.
bool StartNextVolume(VolumeSet& set, std::string& error) {
  TrailerRecord volumeRecord = set.record;
  volumeRecord.flags |= FlagMultiVolume;
  // More than one volume means the one being finished is not the first, so its data starts at 0.
  if (set.volumes.size() > 1) volumeRecord.packageStart = 0;
  // Only the first volume, the one holding the stub, can be sign-ready.
  const bool signReady = set.plan.signReady && set.volumes.size() == 1;
  if (!FinishVolume(set.volumes.back(), volumeRecord, signReady, error)) return false;
  set.volumes.emplace_back();
  set.blocksInLast = false;
  return OpenVolume(set.volumes.back(),
                    VolumeName(set.outputPath, static_cast<int>(set.volumes.size())), error);
}

// Cuts chunk (the bytes of a file's next block) to the room of the last volume, moving
// to a new volume first when too little is left there.
bool FitChunk(VolumeSet& set, const PackageFile& file, std::int64_t headerSize,
              std::int64_t& chunk, std::string& error) {
  if (set.plan.volumeSize <= 0) return true;
  // The data bytes that still fit in the last volume after reserving its trailer, minus this
  // file's block header.
  std::int64_t room =
      DataRoom(set.limit - set.volumes.back().length - TrailerBytes) - headerSize;
  const std::int64_t wanted = chunk > 0 ? 1 : 0;
  // Moves on when even the wanted byte does not fit. It also moves on when the volume already
  // holds blocks and room is below both chunk and 4096. Example: room 3000 and chunk 10000 start a
  // new volume, but with no blocks yet the 3000-byte piece is written here. An empty file wants 0
  // bytes.
  if (room < wanted || (set.blocksInLast && room < chunk && room < 4096)) {
    // Too little room left here: the file goes on in the next volume.
    if (!StartNextVolume(set, error)) return false;
    // OpenVolume has reset the new volume to length 0, so its room comes from the whole limit.
    room = DataRoom(set.limit - TrailerBytes) - headerSize;
    if (room < wanted) {
      error = "the volume size " + std::to_string(set.plan.volumeSize) +
              " cannot hold a block of " + file.name;
      return false;
    }
  }
  if (chunk > room) chunk = room;
  return true;
}

// Writes file as blocks of at most MaxBlockFileData bytes, across volumes as they fill.
// done counts the file bytes written so far, for the progress report.
bool WriteFileBlocks(VolumeSet& set, const PackageFile& file, std::uint64_t& done,
                     std::uint64_t total, const WriteProgress* progress, std::string& error) {
  std::string headerProbe;
  // Built with empty content to measure the header. The real blocks use the same name, run text
  // and date, so the header has the same size.
  if (!BuildBlockData(file.name + file.runText, file.dosDate, "", headerProbe)) {
    error = file.name + ": its name uses every separator character";
    return false;
  }
  const auto headerSize = static_cast<std::int64_t>(headerProbe.size());
  const auto size = static_cast<std::int64_t>(file.size);
  std::int64_t offset = 0;
  // A do-while, so an empty file still gets one block with empty content.
  do {
    std::int64_t chunk = size - offset < MaxBlockFileData ? size - offset : MaxBlockFileData;
    if (!FitChunk(set, file, headerSize, chunk, error)) return false;
    std::string content, data;
    if (!ReadInput(file, offset, chunk, content, error)) return false;
    BuildBlockData(file.name + file.runText, file.dosDate, content, data);
    const std::string block = EncodeBlock(DeflateBlock(data, set.plan.level), true);
    Volume& volume = set.volumes.back();
    // Fails the build rather than let a block run past the volume's limit.
    if (set.plan.volumeSize > 0 &&
        volume.length + static_cast<std::int64_t>(block.size()) + TrailerBytes > set.limit) {
      error = "internal: a block of " + file.name + " does not fit its volume";
      return false;
    }
    if (!WriteBytes(volume, block, error)) return false;
    set.blocksInLast = true;
    offset += chunk;
    // Counts file bytes rather than block bytes, so done reaches total from TotalFileBytes at the
    // end.
    done += static_cast<std::uint64_t>(chunk);
    if (progress && progress->report) progress->report(progress->context, done, total);
  } while (offset < size);
  return true;
}

// Moves the finished volumes from their temporary names to their own; on a failure
// the ones already moved are removed again.
bool PublishVolumes(const VolumeSet& set, std::vector<std::string>& written,
                    std::string& error) {
  for (std::size_t i = 0; i < set.volumes.size(); ++i) {
    // The first volume takes outputPath itself, and the others take .002, .003 and so on.
    const std::string target =
        i == 0 ? set.outputPath : VolumeName(set.outputPath, static_cast<int>(i + 1));
    // Removes any existing target first, because std::rename may refuse to replace a file.
    std::remove(target.c_str());
    if (std::rename(set.volumes[i].tempPath.c_str(), target.c_str()) != 0) {
      error = "cannot rename " + set.volumes[i].tempPath + " to " + target;
      // Undoes the renames already made, while the remaining temporary files are left to Discard.
      for (const std::string& moved : written) std::remove(moved.c_str());
      written.clear();
      return false;
    }
    written.push_back(target);
  }
  return true;
}

// The stub, the descriptor and the files' blocks, and the last volume's trailer.
bool WriteVolumes(VolumeSet& set, const WriteProgress* progress, std::string& error) {
  std::string stub = set.plan.stub;
  // The package end stays 0 unless FinishVolume patches it into a sign-ready first volume.
  SetPackageEnd(stub, 0);
  // The descriptor blocks are written in the order TGFileInfo::Read reads them.
  std::string descriptor =
      EncodeBlock(set.plan.languageTable, true) + EncodeBlock(set.plan.updateBlock, true);
  if (set.plan.withWebBlock) descriptor += EncodeBlock(set.plan.webBlock, true);
  // The record must be set before FitChunk or StartNextVolume finishes a volume with it.
  set.record = PackageRecord(set.plan, stub.size());

  Volume& first = set.volumes.front();
  if (!OpenVolume(first, set.outputPath, error)) return false;
  if (!WriteBytes(first, stub, error) || !WriteBytes(first, descriptor, error)) return false;
  // The first volume must hold the stub, the descriptor and its trailer before any file block.
  if (set.plan.volumeSize > 0 && first.length + TrailerBytes > set.plan.volumeSize) {
    error = "the volume size " + std::to_string(set.plan.volumeSize) +
            " is smaller than the stub and descriptor (" +
            std::to_string(first.length + TrailerBytes) + " bytes)";
    return false;
  }
  const std::uint64_t total = TotalFileBytes(set.plan);
  std::uint64_t done = 0;
  for (const PackageFile& file : set.plan.files) {
    if (!WriteFileBlocks(set, file, done, total, progress, error)) return false;
  }
  // The last volume keeps the multi-volume bit clear, and packageStart is 0 when it is not the
  // first.
  TrailerRecord lastRecord = set.record;
  if (set.volumes.size() > 1) lastRecord.packageStart = 0;
  return FinishVolume(set.volumes.back(), lastRecord,
                      set.plan.signReady && set.volumes.size() == 1, error);
}

}  // namespace

// Checks the stub, writes every volume under a temporary name and then renames them all. On any
// failure the temporary files are removed and written is left empty.
bool WritePackage(const PackagePlan& plan, const std::string& outputPath,
                  std::vector<std::string>& written, std::string& error,
                  const WriteProgress* progress) {
  written.clear();
  if (!IsPEImage(plan.stub)) {
    error = "the stub has no \"MZ\" at offset 0 and \"PE\" at offset 256 (run pe-layout on it)";
    return false;
  }
  VolumeSet set{plan, outputPath, TrailerRecord(),
                plan.volumeSize > 0 ? plan.volumeSize : INT64_MAX, std::vector<Volume>(1)};
  if (WriteVolumes(set, progress, error) && PublishVolumes(set, written, error)) return true;
  // Closes and removes the temporary files after any failure, whether in writing or in publishing.
  Discard(set.volumes);
  return false;
}

}  // namespace kv
