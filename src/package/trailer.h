// The package trailer: the 74-byte record at the end of a setup file (or before the
// package end position that a signed setup keeps in its DOS header), read and written.
// No process-wide state. Used by start-up, extraction, volumes, web stubs and the builder.
#pragma once

#include <cstdint>
#include <string>

#include "system/file_access.h"

namespace kv {

constexpr std::uint32_t PackageMagic = 0x4A3B2C1D;
constexpr int TrailerBytes = 74;        // record (70 bytes) and the size word
constexpr int TrailerRecordBytes = 70;
constexpr int SpaceTableEntries = 9;    // entry 0 plain bytes; 1..8 clusters 512..65536
constexpr std::int64_t PackageEndHighOffset = 248;  // DOS header words of a signed setup
constexpr std::int64_t PackageEndLowOffset = 252;

// Flag bits of the Flags byte.
constexpr std::uint8_t FlagShowTempNotice = 0x01;
constexpr std::uint8_t FlagMultiVolume = 0x02;
constexpr std::uint8_t FlagRelaunchFromTemp = 0x04;
constexpr std::uint8_t FlagShowActivityBar = 0x08;
constexpr std::uint8_t FlagLogFlag = 0x10;
// A setup starts its job at once and skips the waits meant for a watching user.
// Stubs that predate it leave this bit alone.
constexpr std::uint8_t FlagNoPauses = 0x20;
// The file to run is an installer made by another tool: the stub's switches go before
// the run entry's. A stub that does not know the bit ignores it.
constexpr std::uint8_t FlagForeignEngine = 0x40;

// The trailer record, field by field; reserved bytes are carried unchanged.
struct TrailerRecord {
  std::uint8_t reserved0 = 0;
  std::uint8_t blockCount = 0;      // descriptor blocks: 2, or 3 with the web block
  std::uint8_t reserved2[2] = {};
  std::uint32_t packageStart = 0;   // file offset of the first descriptor block
  std::int32_t fileCount = 0;
  std::uint32_t magic = 0;
  std::uint32_t checksum = 0;
  std::uint8_t reserved20[8] = {};
  std::uint32_t spaceTable[SpaceTableEntries] = {};
  std::uint8_t reserved64 = 0;
  std::uint8_t flags = 0;
  std::uint8_t webStub = 0;
  std::uint8_t confirmDownload = 0;
  std::uint8_t makeAgent = 0;
  std::uint8_t isAgent = 0;
  std::int32_t trailerSize = 0;     // N as read: min(74, N); 74 when written
};

// The 74 bytes of a trailer: the 70 record bytes and the size word (74).
std::string EncodeTrailer(const TrailerRecord& record);
// Fills record from up to 70 record bytes (a shorter text leaves later fields zero).
TrailerRecord DecodeTrailerRecord(const std::string& bytes);

// "MZ" at 0 and "PE" at 256: the fixed layout of the stub (the header's own pointer
// to the PE header is not consulted).
bool IsPEImage(const ByteSource& file);
bool IsPEImage(const std::string& image);
// The package end position of the DOS header (signed 64-bit; 0 when unset or too short).
std::int64_t ReadPackageEnd(const ByteSource& file);
std::int64_t PackageEndOfImage(const std::string& image);
// Writes position into the DOS header words of image (which must be at least 256 bytes).
void SetPackageEnd(std::string& image, std::int64_t position);

// The trailer end: the package end position of a PE image when positive, else the size.
std::int64_t TrailerEnd(const ByteSource& file);
// Reads the trailer into record. True when a record was read and its magic matches;
// otherwise (no size word, a size N outside 5..trailer end, a wrong magic) the record
// stays all zero: no package, and no flag of it counts.
bool ReadTrailer(const ByteSource& file, TrailerRecord& record);
bool ReadTrailer(const std::string& path, TrailerRecord& record);

// Entry of the space table for a drive with clusterSize-byte clusters (0: unknown).
double SpaceForCluster(const TrailerRecord& record, std::uint32_t clusterSize);

}  // namespace kv
