// TGFileInfo: reading the descriptor and answering the getters.
#include "package/file_info.h"

#include "package/blocks.h"
#include "package/token.h"
#include "system/file_rules.h"
#include "system/text.h"

namespace kv {

// Opens path for reading and fills the members through Read. When the file cannot be opened, every
// member keeps its default: a zero trailer, empty blocks and descriptorEnd_ 0.
TGFileInfo::TGFileInfo(const std::string& path) {
  ReadHandle file = OpenForReading(path);
  if (!file) return;
  Read(SourceOverFile(file));
  CloseReading(file);
}

// Builds through the private default constructor and the same Read, so bytes in memory give the
// same result as a file holding them.
TGFileInfo TGFileInfo::FromSource(const ByteSource& source) {
  TGFileInfo info;
  info.Read(source);
  return info;
}

// Reads the blocks back to back from packageStart in a fixed order: language table, update block,
// web block. If ReadTrailer fails, nothing else is read. If a block fails, the blocks before it
// stay filled and the later ones stay empty.
void TGFileInfo::Read(const ByteSource& source) {
  if (!ReadTrailer(source, trailer_)) return;
  std::int64_t position = trailer_.packageStart;
  std::string* blocks[] = {&languageTable_, &updateBlock_, &webBlock_};
  // Example: a blockCount of 3 or more reads three blocks, and any smaller count (even 0 or 1)
  // reads two. The web block is therefore read only when blockCount exceeds 2.
  const int count = trailer_.blockCount > 2 ? 3 : 2;
  for (int i = 0; i < count; ++i) {
    std::int64_t next = position;
    if (!ReadDescriptorBlock(source, position, *blocks[i], next)) return;
    position = next;
    // Set after each block that was read, so after a failure it marks the end of the last good
    // block.
    descriptorEnd_ = position;
  }
}

// Each flag tests one bit of trailer_.flags, so a file without a trailer answers false to all of
// them.
bool TGFileInfo::ShowTempNotice() const { return (trailer_.flags & FlagShowTempNotice) != 0; }
bool TGFileInfo::MultiVolume() const { return (trailer_.flags & FlagMultiVolume) != 0; }
bool TGFileInfo::RelaunchFromTemp() const { return (trailer_.flags & FlagRelaunchFromTemp) != 0; }
bool TGFileInfo::ShowActivityBar() const { return (trailer_.flags & FlagShowActivityBar) != 0; }
bool TGFileInfo::LogFlag() const { return (trailer_.flags & FlagLogFlag) != 0; }
bool TGFileInfo::ForeignEngine() const { return (trailer_.flags & FlagForeignEngine) != 0; }
bool TGFileInfo::NoPauses() const { return (trailer_.flags & FlagNoPauses) != 0; }
// These four are whole trailer fields rather than flag bits, and any nonzero value counts as true.
bool TGFileInfo::WebStub() const { return trailer_.webStub != 0; }
bool TGFileInfo::ConfirmDownload() const { return trailer_.confirmDownload != 0; }
bool TGFileInfo::MakeAgent() const { return trailer_.makeAgent != 0; }
bool TGFileInfo::IsAgent() const { return trailer_.isAgent != 0; }

double TGFileInfo::SpaceNeeded(const std::string& path) const {
  return SpaceNeeded(ClusterSize(path));
}

double TGFileInfo::SpaceNeeded(std::uint32_t clusterSize) const {
  return SpaceForCluster(trailer_, clusterSize);
}

std::string TGFileInfo::InfoUrl() const { return ListItem(updateBlock_, 0, ""); }

std::string TGFileInfo::InfoFileName() const {
  return FileNamePart(ListItem(updateBlock_, 1, ""));
}

// Cuts at the first dot. For example, "setup.v2.ini" becomes "setup.original", and a name without
// a dot is kept whole before ".original" is added.
std::string TGFileInfo::OriginalInfoName() const {
  const std::string name = InfoFileName();
  return name.substr(0, name.find('.')) + ".original";
}

std::string TGFileInfo::AgentName() const { return ListItem(updateBlock_, 2, ""); }

std::string TGFileInfo::ProductToken(bool descrambled) const {
  const std::string token = ListItem(updateBlock_, 3, "");
  return descrambled ? Descramble(token) : token;
}

// These boolean fields are true only for exactly "1". An empty or absent field, or any other text,
// reads false.
bool TGFileInfo::RunHidden() const { return ListItem(updateBlock_, 4, "") == "1"; }
std::string TGFileInfo::UpdateSignerPins() const { return ListItem(updateBlock_, 5, ""); }
std::string TGFileInfo::InfoKey() const { return ListItem(updateBlock_, 6, ""); }
bool TGFileInfo::UpdateRequireHttps() const { return ListItem(updateBlock_, 7, "") == "1"; }

bool TGFileInfo::UpdateFullSpeed() const { return ListItem(updateBlock_, 8, "") == "1"; }
// The indexes differ: full speed is field 8 of the update block but field 7 of the web block,
// where field 6 holds require-HTTPS.
bool TGFileInfo::WebFullSpeed() const { return ListItem(webBlock_, 7, "") == "1"; }

std::string TGFileInfo::WebUrl() const { return ListItem(webBlock_, 0, ""); }
std::string TGFileInfo::WebFileName() const { return ListItem(webBlock_, 1, ""); }
std::string TGFileInfo::WebFileSize() const { return ListItem(webBlock_, 4, ""); }
bool TGFileInfo::WebAlwaysDownload() const { return ListItem(webBlock_, 2, "") == "1"; }
std::string TGFileInfo::WebSignerPins() const { return ListItem(webBlock_, 5, ""); }
bool TGFileInfo::WebRequireHttps() const { return ListItem(webBlock_, 6, "") == "1"; }

std::string TGFileInfo::WebToken(bool descrambled) const {
  const std::string token = ListItem(webBlock_, 3, "");
  return descrambled ? Descramble(token) : token;
}

// Passes both raw (scrambled) tokens, and SameToken does the comparison.
bool TGFileInfo::SameWebToken(const TGFileInfo& other) const {
  return SameToken(WebToken(false), other.WebToken(false));
}

}  // namespace kv
