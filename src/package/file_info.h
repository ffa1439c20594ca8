// TGFileInfo, the descriptor of a setup file: its trailer record and the descriptor
// blocks (language table, update block, web block) with every getter the roles need.
// No process-wide state; each user builds, queries and drops its own object.
// Used by start-up (the running exe), the setup run, volumes, web stubs and the agent.
#pragma once

#include <cstdint>
#include <string>

#include "package/trailer.h"

namespace kv {

class TGFileInfo {
 public:
  // Reads the trailer and the descriptor blocks of path; never fails: a missing file
  // or a file without a package leaves everything zero and empty.
  explicit TGFileInfo(const std::string& path);
  // The same from bytes already in memory (tests, fuzzers, the builder's checks).
  static TGFileInfo FromSource(const ByteSource& source);

  // Trailer flags.
  bool ShowTempNotice() const;
  bool MultiVolume() const;
  bool RelaunchFromTemp() const;
  bool ShowActivityBar() const;
  bool LogFlag() const;
  bool ForeignEngine() const;
  bool NoPauses() const;
  bool WebStub() const;
  bool ConfirmDownload() const;
  bool MakeAgent() const;
  bool IsAgent() const;

  // Bytes needed on the drive of path (its cluster size picks the space-table entry).
  double SpaceNeeded(const std::string& path) const;
  double SpaceNeeded(std::uint32_t clusterSize) const;

  // Update block.
  std::string InfoUrl() const;
  std::string InfoFileName() const;      // file-name part of field 1
  std::string OriginalInfoName() const;  // field 1 without folder and extension + ".original"
  std::string AgentName() const;
  std::string ProductToken(bool descrambled) const;
  bool RunHidden() const;
  std::string UpdateSignerPins() const;  // field 5: pins of the UPDATE file's signer
  std::string InfoKey() const;           // field 6: hex X||Y of the INFO signing key
  bool UpdateRequireHttps() const;       // field 7 is "1"
  // UpdateBlock field 8 / WebBlock field 7 read "1": the agent's / the web stub's
  // downloads read without the 2 ms pacing. Absent in older packages.
  bool UpdateFullSpeed() const;
  bool WebFullSpeed() const;

  // Web block.
  std::string WebUrl() const;
  std::string WebFileName() const;
  std::string WebFileSize() const;
  bool WebAlwaysDownload() const;
  std::string WebToken(bool descrambled) const;
  std::string WebSignerPins() const;  // field 5: pins of the setup file's signer
  bool WebRequireHttps() const;       // field 6 is "1"
  // Both web tokens decode and are equal; a token that fails to decode matches nothing.
  bool SameWebToken(const TGFileInfo& other) const;

  // Language texts of the process's chosen block (file_info_lang.cpp, ui/language.h).
  std::string GetLangString(const std::string& key, const std::string& defaultValue) const;
  int GetLangCharset() const;          // "Charset", 0 by default
  int GetLangFontSize() const;         // "FontSize", 8 by default
  std::string GetLangFontName() const; // "FontName", "Tahoma" by default

  // Raw access for the language lookup, the extraction and the builder's inspection.
  const TrailerRecord& Trailer() const { return trailer_; }
  const std::string& LanguageTable() const { return languageTable_; }
  const std::string& UpdateBlock() const { return updateBlock_; }
  const std::string& WebBlock() const { return webBlock_; }
  bool HasPackage() const { return trailer_.magic == PackageMagic; }
  // File position just after the last descriptor block (0 when they were not read).
  std::int64_t DescriptorEnd() const { return descriptorEnd_; }

 private:
  TGFileInfo() = default;
  void Read(const ByteSource& source);

  TrailerRecord trailer_;
  std::string languageTable_;
  std::string updateBlock_;
  std::string webBlock_;
  std::int64_t descriptorEnd_ = 0;
};

// Sectors per cluster times bytes per sector of the drive of path; 0 when unknown.
std::uint32_t ClusterSize(const std::string& path);

}  // namespace kv
