// Writing packages, the builder's half of the format: descriptor texts (language
// table, update and web blocks), names inside the package, the space table, and
// whole setup files with their volumes, trailers and checksums. No process-wide
// state. Used by kavrin-pack; the tests hold it against the readers of this folder.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "package/trailer.h"
#include "system/text.h"

namespace kv {

// One complete zlib stream of data: deflated, or in zlib's stored mode when
// deflating does not make it smaller (the Adler-32 check is there in both). Kept
// out of the block readers so that the stub links inflate only.
std::string DeflateBlock(const std::string& data, int level = 6);

// One block of the language table: its name and its key=value entries in order.
struct LanguageBlockText {
  std::string name;
  std::vector<std::pair<std::string, std::string>> entries;
};

// The language table: a list of blocks, each a list with a separator of its own, the
// table's separator differing from all of them. False (with a reason) when no
// separator is free or a text holds a byte 0.
bool BuildLanguageTable(const std::vector<LanguageBlockText>& blocks, std::string& table,
                        std::string& error);

// Update block fields: InfoUrl, InfoFileName, AgentName, ProductToken (scrambled), RunHidden,
// then the optional SignerPin, InfoKey, RequireHttps.
struct UpdateFields {
  std::string infoUrl, infoFileName, agentName, scrambledToken;
  bool runHidden = false;
  std::string signerPins, infoKey;
  bool requireHttps = false;
  bool fullSpeed = false;
};
// Web block fields: WebUrl, WebFileName, AlwaysDownload, WebToken (scrambled), WebFileSize,
// then the optional SignerPin, RequireHttps.
struct WebFields {
  std::string url, fileName, scrambledToken, fileSize;
  bool alwaysDownload = false;
  std::string signerPins;
  bool requireHttps = false;
  bool fullSpeed = false;
};
// Optional fields are written only up to the last one that is set, so a package without
// them is byte for byte what an older builder wrote.
bool BuildUpdateBlock(const UpdateFields& fields, std::string& block);
bool BuildWebBlock(const WebFields& fields, std::string& block);

// Why name may not be used inside a package ("" when it may): it must stay inside the
// destination folder (no "..", no absolute path, drive letter, UNC path or ":" stream)
// and be a valid Windows file name. Slashes count as backslashes.
std::string PackageNameProblem(const std::string& name);
// The name with slashes turned into backslashes.
std::string PackageNameOf(const std::string& name);

// Entry 0: the plain byte count; entries 1..8: each size rounded up to whole clusters
// of 512..65536 bytes. Sums beyond 32 bits stay at the largest value.
void FillSpaceTable(const std::vector<std::uint64_t>& sizes,
                    std::uint32_t table[SpaceTableEntries]);

// One file of a setup.
struct PackageFile {
  std::string sourcePath;
  std::string name;     // inside the package, backslashes
  std::string runText;  // for the file to run: "*" and its switches; otherwise ""
  std::uint32_t dosDate = 0;
  std::uint64_t size = 0;
};

// Everything that goes into one setup file (or set of volumes).
struct PackagePlan {
  std::string stub;  // the stub executable: "MZ" at 0, "PE" at 256
  std::string languageTable, updateBlock, webBlock;
  bool withWebBlock = false;
  std::uint8_t flags = 0;  // ShowTempNotice, RelaunchFromTemp, ShowActivityBar, LogFlag
  bool webStub = false, confirmDownload = false, makeAgent = false, isAgent = false;
  std::vector<PackageFile> files;
  std::int64_t volumeSize = 0;  // bytes per volume; 0 for a single file
  bool signReady = false;       // package end position in the DOS header
  int level = 6;                // zlib level
};

// Progress of a build: bytes of file data done out of the total.
struct WriteProgress {
  void* context = nullptr;
  void (*report)(void* context, std::uint64_t done, std::uint64_t total) = nullptr;
};

// Size of the agent a setup of this plan builds while it runs (0 without one).
std::uint64_t AgentSize(const PackagePlan& plan);
// Name of volume number (2, 3, ...) of a setup written to outputPath.
std::string VolumeName(const std::string& outputPath, int number);

// Writes the setup to outputPath (further volumes beside it). Everything is written
// under temporary names first; on failure nothing is left behind and error says why.
bool WritePackage(const PackagePlan& plan, const std::string& outputPath,
                  std::vector<std::string>& volumes, std::string& error,
                  const WriteProgress* progress = nullptr);

}  // namespace kv
