#include "package/extract_win.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <set>

#include "package/block_stream.h"
#include "package/blocks.h"
#include "package/checksum.h"
#include "package/execution_level.h"
#include "package/setup_rules.h"
#include "package/temp_folders_win.h"
#include "package/trailer.h"
#include "system/debug_channel.h"
#include "system/file_access.h"
#include "system/files_win.h"
#include "system/registry_win.h"
#include "system/signature_formats.h"
#include "system/sysinfo_win.h"
#include "system/text.h"
#include "system/utils_win.h"
#include "ui/main_window_win.h"
#include "ui/message_boxes_win.h"

namespace kv {
namespace {

constexpr std::int64_t ReadPiece = 65536;
const char SpanDiskKey[] = "HKEY_CURRENT_USER\\Software\\Velodrin\\Kavrin\\SpanDisk";

int writeFailures = 0;  // the write-failure message appears once per process

// Under Wine every look at the queue is a round trip to the server, which cost more
// than the reading and inflating it sat between. Dispatching at most every PumpEveryMs
// keeps the window responsive (repaints, timer, close request) at a fraction of that.
constexpr DWORD PumpEveryMs = 30;
DWORD lastPump = 0;

void PumpNow() {
  const DWORD now = GetTickCount();
  if (now - lastPump < PumpEveryMs) return;
  lastPump = now;
  PumpMessages(0);
}

// The main window of this run was closed for good (second close request).
bool JobCancelled() {
  HWND window = MainWindow();
  return window && !IsWindow(window);
}

void Progress(const ExtractRequest& request, int kind, std::int64_t max) {
  if (request.progress) request.progress(kind, 0, max, 0, 1, "");
}

// Where the file blocks of a volume end: the trailer's room, which is the size word
// at the end when a trailer is longer than 74 bytes.
std::int64_t BlocksEnd(ReadHandle file, std::int64_t length) {
  std::uint32_t size = 0;
  ReadHandleAt(file, length - 4, &size, 4);
  const std::int64_t room = (size > TrailerBytes && size <= length) ? size : TrailerBytes;
  return length - room;
}

// The most file bytes one block may give.
constexpr std::int64_t MaxBlockContent = 4LL * 1024 * 1024 * 1024;

// The room the package declares for its files: the largest entry of its space table
// (whole clusters of the largest size); a package that declares none is held to
// 4 GiB per block only.
std::int64_t DeclaredRoom(const TrailerRecord& trailer) {
  std::int64_t room = 0;
  for (std::uint32_t entry : trailer.spaceTable) room = room > entry ? room : entry;
  return room > 0 ? room : INT64_MAX;
}

struct Extraction {
  explicit Extraction(const ExtractRequest& r) : request(r) {}
  const ExtractRequest& request;
  ExtractResult result;
  TrailerRecord trailer;
  int blockCounter = 0;
  int descriptorBlocks = 0;
  std::int64_t agentLength = 0;
  std::set<std::string> namesWritten;  // upper-cased: first block creates, later ones append
  std::set<std::string> foldersMade;   // upper-cased: each folder is made (or found) once
  // The read buffer, kept from block to block instead of allocated anew for each.
  std::string bytes;
  // The file bytes the package declares room for (its largest space-table entry),
  // and those written so far.
  std::int64_t contentRoom = 0;
  std::int64_t contentWritten = 0;

  void Stop(ExtractStop why) {
    if (result.stop == ExtractStop::None) result.stop = why;
  }
};

void ReportWriteFailure(const std::string& target, const std::string& error,
                        std::int64_t dataSize) {
  if (++writeFailures != 1) return;
  const std::string report =
      DiskReportText(error, dataSize, FileSizeByName(target),
                     static_cast<std::int64_t>(DiskFreeSpace(target)));
  ShowError(OwnerCode(0), target + "<P><P>Unable to save Extracted File!<P><P>" + report);
}

// Takes a file block's data as it is inflated: the header names the file, which is
// opened once and gets each piece of its bytes as it comes, so no block is ever
// held whole in memory.
class FileBlockSink : public BlockSink {
 public:
  explicit FileBlockSink(Extraction& job) : job_(job) {}

  bool Header(const std::string& header) override {
    const BlockHeader parsed = ParseBlockHeader(header);
    if (BlockNameEscapes(parsed.name)) {
      DebugTrace(" ==== ExtractPackage: refused block name >>" + parsed.name + "<<");
      return false;
    }
    if (parsed.runEntrySet) job_.result.runEntry = parsed.runEntry;
    const std::string name = NormalBlockName(parsed.name);
    const std::string dest = job_.request.destFolder;
    target_ = dest + "\\" + name;
    const bool first = job_.namesWritten.insert(UpperCase(name)).second;
    if (first) {
      // Later blocks of the same name, and later files of the same folder, find their
      // folders made already: under Wine each look at the disk costs several system calls.
      for (const std::string& folder : BlockNameFolders(name))
        if (job_.foldersMade.insert(UpperCase(folder)).second) ForceFolders(dest + "\\" + folder);
      Progress(job_.request, 1, 0);
    }
    file_.reset(new FileWriter(target_, !first));
    file_->SetDateOnClose(parsed.dosDate);
    if (!file_->Complete()) error_ = LastErrorText();
    return true;
  }

  void Content(const char* bytes, std::size_t count) override {
    if (error_.empty() && !file_->Write(bytes, count)) error_ = LastErrorText();
    PumpNow();
  }

  // Closes the file; a file not written whole is reported once per process.
  void Finish(std::int64_t contentBytes) {
    if (!file_) return;
    const bool complete = error_.empty() && file_->Complete();
    file_.reset();
    if (complete) return;
    job_.Stop(ExtractStop::WriteFailed);
    ReportWriteFailure(target_, error_, contentBytes);
  }

 private:
  Extraction& job_;
  std::string target_;
  std::unique_ptr<FileWriter> file_;
  std::string error_;
};

// A file block's n stored bytes from the package, in pieces of ReadPiece.
class StoredPieces : public BlockInput {
 public:
  StoredPieces(ReadHandle file, std::int64_t start, std::int64_t n, std::string& piece)
      : file_(file), start_(start), n_(n), piece_(piece) {
    piece_.resize(static_cast<std::size_t>(ReadPiece));
  }

  std::size_t Next(const char*& bytes) override {
    if (done_ >= n_) return 0;
    const std::int64_t got = ReadHandleAt(file_, start_ + done_, &piece_[0], Min64(ReadPiece, n_ - done_));
    PumpNow();
    if (got <= 0) return 0;
    done_ += got;
    bytes = piece_.data();
    return static_cast<std::size_t>(got);
  }

 private:
  ReadHandle file_;
  std::int64_t start_, n_, done_ = 0;
  std::string& piece_;
};

// Reads a file block's n stored bytes in pieces and writes its file as they are
// inflated; false when the block is damaged.
bool StreamFileBlock(Extraction& job, ReadHandle file, std::int64_t start, std::int64_t n,
                     bool compressed) {
  // The file's bytes may not outgrow the room the package declares, nor 4 GiB in
  // one block: a bomb is refused before it fills the disk.
  const std::int64_t limit = Min64(MaxBlockContent, job.contentRoom - job.contentWritten);
  BlockStream stream(compressed, limit);
  FileBlockSink sink(job);
  StoredPieces stored(file, start, n, job.bytes);
  const BlockState state = stream.Read(stored, sink);
  job.contentWritten += stream.ContentBytes();
  sink.Finish(stream.ContentBytes());
  if (state == BlockState::Ended) return true;
  DebugTrace(" ==== ExtractPackage: block " + std::to_string(job.blockCounter) +
             (state == BlockState::TooLarge ? " would exceed the declared space"
                                            : " is no valid block"));
  return false;
}

// One block at position; false when the loop is to stop (damaged or cancelled).
bool ExtractBlock(Extraction& job, ReadHandle file, std::int64_t& position, std::int64_t end) {
  std::uint32_t word = 0;
  if (ReadHandleAt(file, position, &word, 4) != 4) return job.Stop(ExtractStop::Damaged), false;
  const std::int32_t stored = static_cast<std::int32_t>(word);
  const std::int64_t n = stored < 0 ? -static_cast<std::int64_t>(stored) : stored;
  // A length past the volume's blocks is damage, found before anything is read.
  if (position + 4 + n > end) {
    DebugTrace(" ==== ExtractPackage: block length " + std::to_string(stored) + " at " +
               std::to_string(position) + " runs past the end");
    return job.Stop(ExtractStop::Damaged), false;
  }
  const std::int64_t start = position + 4;
  position += n + 4;
  ++job.blockCounter;
  if (job.blockCounter == job.descriptorBlocks) job.agentLength = position;
  if (job.blockCounter <= job.descriptorBlocks) return true;
  if (!StreamFileBlock(job, file, start, n, stored > 0))
    return job.Stop(ExtractStop::Damaged), false;
  return true;
}

// The stub and its descriptor blocks with a 74-byte agent trailer.
void BuildAgent(Extraction& job, ReadHandle file) {
  const ExtractRequest& request = job.request;
  if (job.agentLength <= 0 || BlockNameEscapes(request.agentName)) return;
  TrailerRecord record;
  if (!ReadTrailer(SourceOverFile(file), record)) return;
  std::string copy(static_cast<std::size_t>(job.agentLength), '\0');
  if (ReadHandleAt(file, 0, &copy[0], job.agentLength) != job.agentLength) return;
  if (copy.size() >= PackageEndLowOffset + 4) copy.replace(PackageEndLowOffset, 4, 4, '\0');
  // The copy ends before a signed setup's certificate table: no entry may point there.
  ClearCertificateTableEntry(copy);
  // An agent runs at every logon and must never ask for elevation.
  WriteExecutionLevel(copy, ExecutionLevel::AsInvoker);
  record.isAgent = 1;
  record.trailerSize = TrailerBytes;
  copy += EncodeTrailer(record);
  const std::string agentPath = request.destFolder + "\\" + NormalBlockName(request.agentName);
  WriteStringToFile(agentPath, copy, FileDosDate(request.packagePath));
  DebugTrace(" New AU-Agent: " + agentPath);
}

bool AgentWanted(const ExtractRequest& request) {
  const std::string name = NormalBlockName(request.agentName);
  const std::string filePart = name.substr(name.find_last_of('\\') + 1);
  return !Trim(filePart).empty() && PackageMayBuildAgent(request.packagePath);
}

// One volume; false when the extraction is to stop.
bool ExtractVolume(Extraction& job, const std::string& path, int volume) {
  const ExtractRequest& request = job.request;
  ReadHandle file = OpenForReading(path);
  if (!file) return job.Stop(volume == 1 ? ExtractStop::ChecksumFailed : ExtractStop::Damaged),
                    false;
  const ByteSource source = SourceOverFile(file);
  // A first volume without its magic (cut short, or no setup at all) has no package:
  // the user gets the checksum message, whatever its last bytes say.
  if (!ReadTrailer(source, job.trailer) && volume == 1) {
    CloseReading(file);
    return job.Stop(ExtractStop::ChecksumFailed), false;
  }
  if (volume == 1) {
    job.descriptorBlocks = job.trailer.blockCount;
    job.contentRoom = DeclaredRoom(job.trailer);
    DebugLine("FileInfo.FilesCount=" + std::to_string(job.trailer.fileCount));
  }
  const std::uint32_t computed = PackageChecksum(source, job.trailer.trailerSize);
  job.result.accepted = ChecksumAccepted(computed, job.trailer.checksum);
  if (!job.result.accepted) {
    CloseReading(file);
    return job.Stop(ExtractStop::ChecksumFailed), false;
  }
  std::int64_t length = ReadHandleSize(file);
  if (IsPEImage(source) && ReadPackageEnd(source) > 0) length = ReadPackageEnd(source);
  DebugLine("FileLen=" + std::to_string(length));
  if (job.trailer.magic != PackageMagic) {
    CloseReading(file);
    return true;
  }
  std::int64_t position = job.trailer.packageStart;
  if (volume == 1) Progress(job.request, 0, job.trailer.fileCount);
  if (!ForceFolders(request.destFolder)) {
    ShowError(OwnerCode(0), request.destFolder + "<P><P>Unable to create Directory!<P><P>" +
                                LastErrorText());
  }
  const std::int64_t end = BlocksEnd(file, length);
  bool go = true;
  while (go && end - position > 0) {
    PumpNow();
    if (JobCancelled()) {
      job.Stop(ExtractStop::Cancelled);
      go = false;
    } else {
      go = ExtractBlock(job, file, position, end);
    }
  }
  if (go && volume == 1 && AgentWanted(request)) BuildAgent(job, file);
  CloseReading(file);
  return go;
}

// Asks for volume number until its file is there; false when the user cancels.
bool NextVolume(const ExtractRequest& request, const std::string& path, int number) {
  RegisterAutoPlayCancel(true);
  if (request.forcePrompt || !FileIsThere(path)) {
    EjectCD(path);
    bool ok = true;
    do {
      ok = AskOkCancel(OwnerCode(0), DiskPromptText(request.diskPrompt, number),
                       request.promptCaption, request.buttons, request.charset);
      WaitPumping(500, 0);
    } while (ok && !FileIsThere(path));
    if (!ok) return false;
  }
  Progress(request, 1, 0);
  return true;
}

}  // namespace

bool ForcePrompt() { return ReadRegValue(SpanDiskKey, "ForcePrompt", "0") == "1"; }

ExtractResult ExtractPackage(const ExtractRequest& request) {
  const DWORD start = GetTickCount();
  Extraction job(request);
  const std::string baseName = VolumeBaseName(request.packagePath);
  Progress(request, 0, 0);

  std::string path = request.packagePath;
  for (int volume = 1;; ++volume) {
    if (FileIsThere(path)) {
      if (!ExtractVolume(job, path, volume)) break;
    } else if (volume == 1) {
      job.Stop(ExtractStop::ChecksumFailed);
      break;
    }
    if (!(job.trailer.flags & FlagMultiVolume)) break;
    path = VolumePath(baseName, volume + 1);
    if (!NextVolume(request, path, volume + 1)) {
      job.Stop(ExtractStop::Cancelled);
      break;
    }
  }

  if (job.result.stop == ExtractStop::None && !job.result.runEntry.empty() &&
      !RunEntryIsExtracted(job.result.runEntry, job.namesWritten)) {
    DebugTrace(" ==== ExtractPackage: the run entry names no extracted file >>" +
               job.result.runEntry + "<<");
    job.Stop(ExtractStop::Damaged);
  }
  if (job.result.stop != ExtractStop::None) job.result.runEntry.clear();
  DebugLine("UnCompressTime: " + std::to_string(GetTickCount() - start) + " MS");
  DebugLine("");
  if (!request.noPauses) WaitPumping(500, 0);
  return job.result;
}

}  // namespace kv
