// kavrin-pack's package report: everything a setup file's package says, as text or JSON.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <vector>

#include "commands.h"
#include "package/blocks.h"
#include "package/checksum.h"
#include "package/execution_level.h"
#include "package/file_info.h"
#include "package/package_writer.h"
#include "package/signer_pins.h"
#include "package/token.h"
#include "system/file_rules.h"
#include "system/text.h"

namespace kv::pack {

namespace {

// There is one entry per file name, with names compared case-insensitively. size sums the content
// of every block of that name across all volumes.
struct FileEntry {
  std::string name;
  std::uint64_t size = 0;
  std::uint32_t dosDate = 0;
  int blocks = 0;
};

struct VolumeReport {
  std::string path;
  std::int64_t length = 0;
  std::uint32_t stored = 0, computed = 0;
  bool accepted = false;
  bool multiVolume = false;
  bool signReady = false;  // the package end position is in the DOS header
};

// problem is empty when the package is valid. ReadPackage fills it in the order it meets the
// problems.
struct Report {
  std::vector<VolumeReport> volumes;
  std::vector<FileEntry> files;
  std::string runEntry;
  std::string executionLevel;  // of the stub's manifest; "" when it carries none
  int storedBlocks = 0, compressedBlocks = 0;
  std::string problem;  // why the package is not valid ("" when it is)
};

std::string DateText(std::uint32_t dosDate) {
  // A date of 0 yields "", so files without a date show a blank date column.
  if (dosDate == 0) return "";
  const DateTime dt = UnpackDosDateTime(dosDate);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", dt.year, dt.month, dt.day,
                dt.hour, dt.minute, dt.second);
  return text;
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// The execution level in the stub part (before the package) of a setup file.
std::string StubExecutionLevel(const std::string& path, std::uint32_t packageStart) {
  // Reads at most 16 MiB of the stub part. A shorter file is handled by resizing to the bytes
  // actually read (gcount).
  constexpr std::uint32_t MostStubBytes = 16 * 1024 * 1024;
  std::ifstream in(path, std::ios::binary);
  std::string image(packageStart < MostStubBytes ? packageStart : MostStubBytes, '\0');
  in.read(&image[0], static_cast<std::streamsize>(image.size()));
  image.resize(static_cast<std::size_t>(in.gcount()));
  ExecutionLevel level = ExecutionLevel::RequireAdministrator;
  // The level is used only when ReadExecutionLevel succeeds. Otherwise "" means the stub has no
  // manifest.
  return ReadExecutionLevel(image, level) ? ExecutionLevelName(level) : "";
}

// Walks the file blocks of every volume like the stub's extraction does.
Report ReadPackage(const std::string& firstVolume, const TGFileInfo& info) {
  Report report;
  // Maps each upper-cased file name to its index in report.files, so blocks of one file merge even
  // across volumes.
  std::map<std::string, std::size_t> byName;
  std::string path = firstVolume;
  // counter runs over the whole walk and is not reset per volume. Only the first record.blockCount
  // blocks met are skipped as descriptor blocks.
  int counter = 0;
  for (int number = 1;; ++number) {
    VolumeReport volume;
    volume.path = path;
    ReadHandle file = OpenForReading(path);
    // A volume that cannot be opened ends the walk and is not added to report.volumes.
    if (!file) {
      report.problem = path + ": volume " + std::to_string(number) + " is missing";
      break;
    }
    const ByteSource source = SourceOverFile(file);
    TrailerRecord record;
    const bool found = ReadTrailer(source, record);
    volume.length = TrailerEnd(source);
    volume.signReady = IsPEImage(source) && ReadPackageEnd(source) > 0;
    volume.stored = record.checksum;
    volume.multiVolume = (record.flags & FlagMultiVolume) != 0;
    if (found) {
      volume.computed = PackageChecksum(source, record.trailerSize);
      // A checksum is computed only when a trailer was found. Without one, computed stays 0 and
      // accepted stays false.
      volume.accepted = ChecksumAccepted(volume.computed, volume.stored);
    }
    std::int64_t position = record.packageStart;
    // Reads blocks while more than 74 bytes remain between the position and the end of the volume.
    while (found && volume.length - position > 74) {
      PackageBlock block;
      // A block that cannot be read ends this volume's walk. The check after the loop then flags
      // it if the position ran past the end.
      if (!ReadBlock(source, position, block)) break;
      const std::int64_t at = position;
      position = block.next;
      if (++counter <= record.blockCount) continue;
      std::string data = block.data, header, content;
      if (block.storedLength > 0) {
        ++report.compressedBlocks;
        // When a block does not inflate, its index and offset are recorded in problem, replacing
        // any earlier problem. The block is skipped and the walk goes on.
        if (!InflateBlock(block.data, data)) {
          report.problem = path + ": block " + std::to_string(counter) + " at offset " +
                           std::to_string(at) + " is not a valid zlib stream";
          continue;
        }
      } else {
        ++report.storedBlocks;
      }
      // Data that does not split into header and content is skipped without a problem.
      if (!SplitBlockData(data, header, content)) continue;
      const BlockHeader h = ParseBlockHeader(header);
      // When several blocks set the run entry, the last one wins.
      if (h.runEntrySet) report.runEntry = h.runEntry;
      auto known = byName.find(UpperCase(h.name));
      if (known == byName.end()) {
        // The first block of a name fixes the spelling and date shown. Later blocks only add size
        // and count.
        known = byName.emplace(UpperCase(h.name), report.files.size()).first;
        report.files.push_back(FileEntry{h.name, 0, h.dosDate, 0});
      }
      FileEntry& entry = report.files[known->second];
      entry.size += content.size();
      entry.blocks += 1;
    }
    // A position past length - 74 means a block's next pointer reached beyond the package. This is
    // reported only if nothing was recorded before.
    if (found && position > volume.length - 74 && report.problem.empty()) {
      report.problem = path + ": a block runs past the end of the package";
    }
    CloseReading(file);
    report.volumes.push_back(volume);
    // A volume without a trailer is still listed in report.volumes before the walk stops.
    if (!found) {
      if (report.problem.empty()) report.problem = path + ": no package trailer";
      break;
    }
    if (!volume.accepted && report.problem.empty()) report.problem = path + ": checksum not accepted";
    if (!volume.multiVolume) break;
    // Later volume names are derived from the first volume's path and the volume number.
    path = VolumeName(firstVolume, number + 1);
  }
  (void)info;
  return report;
}

std::vector<std::string> LanguageNames(const std::string& table) {
  std::vector<std::string> names;
  // Takes item 0 of each entry in the language table as the language name.
  for (int i = 0; i < ListCount(table); ++i) names.push_back(ListItem(ListItem(table, i, ""), 0, ""));
  return names;
}

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char ch : text) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 32 || ch >= 127) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", ch);
      out += code;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out + "\"";
}

std::string TokenJson(const std::string& scrambled) {
  std::string decoded;
  const bool ok = DecodeToken(scrambled, decoded);
  // "decoded" is null when the token does not decode. The scrambled form is always given.
  return "{\"scrambled\": " + Json(scrambled) + ", \"decoded\": " + (ok ? Json(decoded) : "null") + "}";
}

std::string TokenText(const std::string& scrambled) {
  // An empty token prints "(none)". An undecodable one prints the raw scrambled text after a note.
  if (scrambled.empty()) return "(none)";
  std::string decoded;
  if (!DecodeToken(scrambled, decoded)) return "(does not decode) " + scrambled;
  return decoded + "  [" + scrambled + "]";
}

const char* YesNo(bool flag) { return flag ? "yes" : "no"; }
const char* B(bool flag) { return flag ? "true" : "false"; }

// Pins as one per line in the text report, as a JSON list in the other.
std::string PinsText(const std::string& pins) {
  std::string text;
  for (const std::string& pin : SignerPinList(pins))
    text += (text.empty() ? "" : "\n                             ") + pin;
  return text.empty() ? "(none)" : text;
}

std::string PinsJson(const std::string& pins) {
  std::string json = "[";
  // json.size() > 1 means an item already follows the "[", so a separator is needed.
  for (const std::string& pin : SignerPinList(pins)) json += (json.size() > 1 ? ", " : "") + Json(pin);
  return json + "]";
}

void PrintText(const std::string& path, const TGFileInfo& info, const Report& report) {
  // Reads volumes[0], so it relies on ReadPackage having recorded at least the first volume.
  const TrailerRecord& t = info.Trailer();
  std::cout << "file:              " << path << "\n";
  std::cout << "package start:     " << t.packageStart << "\n";
  std::cout << "package end:       " << report.volumes[0].length
            << (report.volumes[0].signReady ? " (in the DOS header: sign-ready)" : "") << "\n";
  std::cout << "descriptor blocks: " << int(t.blockCount) << "\n";
  std::cout << "trailer size:      " << t.trailerSize << "\n";
  std::cout << "file count:        " << t.fileCount << "\n";
  for (const VolumeReport& v : report.volumes) {
    std::cout << "checksum:          stored " << Hex(v.stored) << ", computed " << Hex(v.computed) << ", "
              << (v.accepted ? "accepted" : "NOT accepted") << (report.volumes.size() > 1 ? "  (" + v.path + ")" : "")
              << "\n";
  }
  std::cout << "flags:             ShowTempNotice=" << YesNo(info.ShowTempNotice())
            << " MultiVolume=" << YesNo(info.MultiVolume()) << " RelaunchFromTemp=" << YesNo(info.RelaunchFromTemp())
            << " ShowActivityBar=" << YesNo(info.ShowActivityBar()) << " LogFlag=" << YesNo(info.LogFlag())
            << " NoPauses=" << YesNo(info.NoPauses()) << "\n";
  std::cout << "                   WebStub=" << YesNo(info.WebStub()) << " ConfirmDownload=" << YesNo(info.ConfirmDownload())
            << " MakeAgent=" << YesNo(info.MakeAgent()) << " IsAgent=" << YesNo(info.IsAgent()) << "\n";
  if (info.ForeignEngine()) std::cout << "                   ForeignEngine=yes\n";
  std::cout << "space table:       bytes " << t.spaceTable[0];
  // Entry 0 is labelled "bytes" and entry i is labelled 256 << i. For example, i = 1 shows 512 and
  // i = 2 shows 1024.
  for (int i = 1; i < SpaceTableEntries; ++i) std::cout << ", " << (256u << i) << ": " << t.spaceTable[i];
  std::cout << "\n";
  std::cout << "languages:         ";
  const auto names = LanguageNames(info.LanguageTable());
  for (std::size_t i = 0; i < names.size(); ++i) std::cout << (i ? ", " : "") << names[i];
  // An empty table means the setup uses its built-in English.
  std::cout << (names.empty() ? "(none: built-in English)" : "") << "\n";
  std::cout << "update:            InfoUrl=" << info.InfoUrl() << "\n"
            << "                   InfoFileName=" << info.InfoFileName() << "\n"
            << "                   AgentName=" << info.AgentName() << "\n"
            << "                   ProductToken=" << TokenText(info.ProductToken(false)) << "\n"
            << "                   RunHidden=" << YesNo(info.RunHidden()) << "\n"
            << "                   SignerPin=" << PinsText(info.UpdateSignerPins()) << "\n"
            << "                   InfoKey=" << (info.InfoKey().empty() ? "(none)" : info.InfoKey()) << "\n"
            << "                   RequireHttps=" << YesNo(info.UpdateRequireHttps()) << "\n";
  // The web settings are printed only when the trailer reports more than 2 descriptor blocks.
  if (t.blockCount > 2) {
    std::cout << "web:               WebUrl=" << info.WebUrl() << "\n"
              << "                   WebFileName=" << info.WebFileName() << "\n"
              << "                   WebAlwaysDownload=" << YesNo(info.WebAlwaysDownload()) << "\n"
              << "                   WebToken=" << TokenText(info.WebToken(false)) << "\n"
              << "                   WebFileSize=" << info.WebFileSize() << "\n"
              << "                   SignerPin=" << PinsText(info.WebSignerPins()) << "\n"
              << "                   RequireHttps=" << YesNo(info.WebRequireHttps()) << "\n";
  }
  std::cout << "volumes:           " << report.volumes.size() << "\n";
  std::cout << "blocks:            " << report.compressedBlocks << " compressed, " << report.storedBlocks
            << " stored\n";
  std::cout << "run entry:         " << (report.runEntry.empty() ? "(none)" : report.runEntry) << "\n";
  std::cout << "execution level:   "
            << (report.executionLevel.empty() ? "(no manifest)" : report.executionLevel) << "\n";
  std::cout << "files:\n";
  for (const FileEntry& f : report.files) {
    // Columns are the size right-aligned in 12 characters, the date in 19 characters, the block
    // count in 3, then the name.
    std::printf("  %12llu  %-19s  %3d  %s\n", static_cast<unsigned long long>(f.size),
                DateText(f.dosDate).c_str(), f.blocks, f.name.c_str());
    std::fflush(stdout);
  }
}

void PrintJson(const std::string& path, const TGFileInfo& info, const Report& report) {
  const TrailerRecord& t = info.Trailer();
  std::ostringstream o;
  // "valid" mirrors an empty problem, and the "problem" key is written only when the package is
  // invalid.
  o << "{\n  \"file\": " << Json(path) << ",\n  \"valid\": " << (report.problem.empty() ? "true" : "false");
  if (!report.problem.empty()) o << ",\n  \"problem\": " << Json(report.problem);
  // The top-level checksum and signReady come from the first volume only. Every volume appears
  // under "volumes".
  o << ",\n  \"packageStart\": " << t.packageStart << ",\n  \"blockCount\": " << int(t.blockCount)
    << ",\n  \"trailerSize\": " << t.trailerSize << ",\n  \"fileCount\": " << t.fileCount
    << ",\n  \"signReady\": " << B(report.volumes[0].signReady)
    << ",\n  \"checksum\": {\"stored\": " << report.volumes[0].stored << ", \"computed\": "
    << report.volumes[0].computed << ", \"accepted\": " << (report.volumes[0].accepted ? "true" : "false") << "}"
    << ",\n  \"flags\": {\"ShowTempNotice\": " << B(info.ShowTempNotice()) << ", \"MultiVolume\": " << B(info.MultiVolume())
    << ", \"RelaunchFromTemp\": " << B(info.RelaunchFromTemp()) << ", \"ShowActivityBar\": " << B(info.ShowActivityBar())
    << ", \"LogFlag\": " << B(info.LogFlag()) << ", \"NoPauses\": " << B(info.NoPauses()) << ", \"WebStub\": " << B(info.WebStub())
    << ", \"ConfirmDownload\": " << B(info.ConfirmDownload()) << ", \"MakeAgent\": " << B(info.MakeAgent())
    << ", \"IsAgent\": " << B(info.IsAgent()) << ", \"ForeignEngine\": " << B(info.ForeignEngine())
    << "}";
  o << ",\n  \"spaceTable\": [";
  for (int i = 0; i < SpaceTableEntries; ++i) o << (i ? ", " : "") << t.spaceTable[i];
  o << "],\n  \"languages\": [";
  const auto names = LanguageNames(info.LanguageTable());
  for (std::size_t i = 0; i < names.size(); ++i) o << (i ? ", " : "") << Json(names[i]);
  o << "],\n  \"update\": {\"InfoUrl\": " << Json(info.InfoUrl()) << ", \"InfoFileName\": "
    << Json(info.InfoFileName()) << ", \"AgentName\": " << Json(info.AgentName())
    << ", \"ProductToken\": " << TokenJson(info.ProductToken(false))
    << ", \"RunHidden\": " << (info.RunHidden() ? "true" : "false")
    << ", \"SignerPin\": " << PinsJson(info.UpdateSignerPins()) << ", \"InfoKey\": "
    << (info.InfoKey().empty() ? "null" : Json(info.InfoKey()))
    << ", \"RequireHttps\": " << B(info.UpdateRequireHttps()) << "}";
  if (t.blockCount > 2) {
    o << ",\n  \"web\": {\"WebUrl\": " << Json(info.WebUrl()) << ", \"WebFileName\": " << Json(info.WebFileName())
      << ", \"WebAlwaysDownload\": " << (info.WebAlwaysDownload() ? "true" : "false")
      << ", \"WebToken\": " << TokenJson(info.WebToken(false)) << ", \"WebFileSize\": " << Json(info.WebFileSize())
      << ", \"SignerPin\": " << PinsJson(info.WebSignerPins())
      << ", \"RequireHttps\": " << B(info.WebRequireHttps()) << "}";
  } else {
    // Writes an explicit null when there are 2 or fewer descriptor blocks, so the key is always
    // present.
    o << ",\n  \"web\": null";
  }
  o << ",\n  \"volumes\": [";
  for (std::size_t i = 0; i < report.volumes.size(); ++i) {
    const VolumeReport& v = report.volumes[i];
    o << (i ? ", " : "") << "{\"path\": " << Json(v.path) << ", \"length\": " << v.length
      << ", \"checksumStored\": " << v.stored << ", \"checksumComputed\": " << v.computed
      << ", \"accepted\": " << (v.accepted ? "true" : "false") << "}";
  }
  o << "],\n  \"runEntry\": " << Json(report.runEntry)
    << ",\n  \"executionLevel\": " << Json(report.executionLevel) << ",\n  \"files\": [";
  for (std::size_t i = 0; i < report.files.size(); ++i) {
    const FileEntry& f = report.files[i];
    o << (i ? "," : "") << "\n    {\"name\": " << Json(f.name) << ", \"size\": " << f.size
      << ", \"dosDate\": " << f.dosDate << ", \"date\": " << Json(DateText(f.dosDate))
      << ", \"blocks\": " << f.blocks << "}";
  }
  o << "\n  ]\n}\n";
  // The whole document is built in memory and written in a single output call.
  const std::string text = o.str();
  std::cout << text;
}

}  // namespace

// Returns 1 when the file is missing or has no package, and writes nothing to stdout in those
// cases. For an invalid package the full report still goes to stdout, followed by the problem on
// stderr and exit code 1.
int PackageReportCommand(const std::string& path, bool json) {
  if (!FileIsThere(path)) {
    std::cerr << "error: " << path << ": no such file\n";
    return 1;
  }
  const TGFileInfo info(path);
  if (!info.HasPackage()) {
    std::cerr << "error: " << path << ": not a Kavrin setup (no trailer with the package magic)\n";
    return 1;
  }
  Report report = ReadPackage(path, info);
  report.executionLevel = StubExecutionLevel(path, info.Trailer().packageStart);
  if (json) {
    PrintJson(path, info, report);
  } else {
    PrintText(path, info, report);
  }
  if (!report.problem.empty()) {
    std::cerr << "error: " << report.problem << "\n";
    return 1;
  }
  return 0;
}

}  // namespace kv::pack
