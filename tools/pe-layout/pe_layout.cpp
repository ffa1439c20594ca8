// Moving the NT headers of a linked PE image to 0x100 and checking the result.
#include "pe_layout.h"

#include <cstdio>

namespace kv {

namespace {

constexpr uint32_t kDosHeaderSize = 0x40;
// FixPeLayout copies at most the first 0x80 bytes of the old DOS header and stub, so everything
// from here up to kNtHeadersOffset comes out zero, which clears bytes 248-255.
constexpr uint32_t kDosStubEnd = 0x80;
// e_lfanew: ReadPeHeaders follows it to the "PE\0\0" signature, and FixPeLayout rewrites it to
// 0x100.
constexpr uint32_t kLfanewField = 0x3C;
constexpr uint32_t kFileHeaderSize = 20;
constexpr uint32_t kSectionHeaderSize = 40;
// Each debug directory entry is 28 bytes, and its PointerToRawData sits at byte 24 (see
// ShiftRawOffsets).
constexpr uint32_t kDebugEntrySize = 28;
// Indices into the data directory array. They are read through DirectoryRva and DirectorySize, so
// an image that declares fewer directories reads them as 0.
constexpr uint32_t kSecurityDirectory = 4;
constexpr uint32_t kDebugDirectory = 6;
// NumberOfRvaAndSizes is capped to this, not rejected, when it is larger.
constexpr uint32_t kMaxDirectories = 16;

uint16_t Read16(const std::string& image, uint64_t at) {
  // Builds a little-endian value byte by byte; the uint8_t casts keep a negative char from
  // sign-extending into the high bits.
  return static_cast<uint16_t>(static_cast<uint8_t>(image[at]) |
                               static_cast<uint8_t>(image[at + 1]) << 8);
}

uint32_t Read32(const std::string& image, uint64_t at) {
  return static_cast<uint32_t>(Read16(image, at)) |
         static_cast<uint32_t>(Read16(image, at + 2)) << 16;
}

void Write32(std::string& image, uint64_t at, uint32_t value) {
  // Stores the low byte first, matching Read32.
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
}

// Offset of section i's header field.
uint32_t SectionField(const PeHeaders& headers, uint32_t i, uint32_t field) {
  // Section header fields used here: 12 VirtualAddress, 16 SizeOfRawData, 20 PointerToRawData, 24
  // PointerToRelocations, 28 PointerToLinenumbers. For example, table at 0x178, i = 2, field 20
  // gives 0x178 + 80 + 20 = 0x1D8.
  return headers.sectionTableOffset + i * kSectionHeaderSize + field;
}

uint32_t DirectoryRva(const std::string& image, const PeHeaders& headers, uint32_t i) {
  // Each entry is 8 bytes, RVA then Size; any index at or past directoryCount reads as 0.
  return i < headers.directoryCount ? Read32(image, headers.directoryOffset + i * 8) : 0;
}

uint32_t DirectorySize(const std::string& image, const PeHeaders& headers, uint32_t i) {
  return i < headers.directoryCount ? Read32(image, headers.directoryOffset + i * 8 + 4) : 0;
}

// Zero is rejected explicitly. For example, 0x200 & 0x1FF == 0, while 0x300 & 0x2FF != 0.
bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

uint64_t RoundUp(uint64_t value, uint32_t alignment) {
  // For example, RoundUp(0x278, 0x200) = (0x278 + 0x1FF) / 0x200 * 0x200 = 0x400.
  return (value + alignment - 1) / alignment * alignment;
}

std::string Hex(uint32_t value) {
  // 16 bytes hold "0x", up to eight hex digits and the terminator.
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

std::string MachineName(uint16_t machine) {
  if (machine == 0x14C) return "i386";
  if (machine == 0x8664) return "x86_64";
  return "machine " + Hex(machine);
}

// File offset of an RVA that lies in some section's raw data, or 0 when none
// holds it (with size bytes available from there).
uint64_t RvaToFileOffset(const std::string& image, const PeHeaders& headers, uint32_t rva,
                         uint32_t size) {
  for (uint32_t i = 0; i < headers.sectionCount; ++i) {
    uint32_t virtualAddress = Read32(image, SectionField(headers, i, 12));
    uint32_t rawSize = Read32(image, SectionField(headers, i, 16));
    uint32_t rawPointer = Read32(image, SectionField(headers, i, 20));
    // The whole range [rva, rva + size) must lie in the section's raw data, not merely its virtual
    // size; the 64-bit sums cannot wrap. For example, VA 0x3000, raw pointer 0x2600, rva 0x3010
    // gives 0x2610.
    if (rawPointer != 0 && rva >= virtualAddress &&
        uint64_t{rva} + size <= uint64_t{virtualAddress} + rawSize)
      return uint64_t{rawPointer} + (rva - virtualAddress);
  }
  return 0;
}

// Reasons why the image cannot be moved safely (empty when it can).
std::string RefusalReason(const std::string& image, const PeHeaders& headers) {
  // Any nonzero RVA or size counts as signed, even when the other half is zero.
  if (DirectoryRva(image, headers, kSecurityDirectory) != 0 ||
      DirectorySize(image, headers, kSecurityDirectory) != 0)
    return "the file is signed (security directory is set); moving its headers would break the signature";
  for (uint32_t i = 0; i < headers.directoryCount; ++i) {
    uint32_t rva = DirectoryRva(image, headers, i);
    // A directory with a zero RVA but a nonzero size also fails here, since 0 is below
    // SizeOfHeaders; such data would move with the headers while its RVA stays.
    if ((rva != 0 || DirectorySize(image, headers, i) != 0) && rva < headers.sizeOfHeaders)
      return "data directory " + std::to_string(i) + " lies in the headers (RVA " + Hex(rva) + ")";
  }
  for (uint32_t i = 0; i < headers.sectionCount; ++i) {
    uint32_t rawSize = Read32(image, SectionField(headers, i, 16));
    uint32_t rawPointer = Read32(image, SectionField(headers, i, 20));
    // Sections without raw data carry no file offset to check or shift.
    if (rawPointer == 0 || rawSize == 0) continue;
    if (rawPointer < headers.sizeOfHeaders)
      return "section " + std::to_string(i + 1) + " has raw data inside the headers";
    // Computed in 64 bits so a huge SizeOfRawData cannot wrap past the check.
    if (uint64_t{rawPointer} + rawSize > image.size())
      return "section " + std::to_string(i + 1) + " has raw data past the end of the file";
  }
  // The empty string means the image may be moved; FixPeLayout tests error.empty().
  return "";
}

// The lowest VirtualAddress of any section: the header area may not grow past it.
uint32_t LowestSectionAddress(const std::string& image, const PeHeaders& headers) {
  // With no sections this stays UINT32_MAX, so FixPeLayout's overlap check never fires.
  uint32_t lowest = UINT32_MAX;
  for (uint32_t i = 0; i < headers.sectionCount; ++i) {
    uint32_t virtualAddress = Read32(image, SectionField(headers, i, 12));
    if (virtualAddress < lowest) lowest = virtualAddress;
  }
  return lowest;
}

// Adds growth to a raw file offset that points past the old header area.
void ShiftOffset(std::string& image, uint64_t field, uint32_t oldSizeOfHeaders, uint32_t growth) {
  uint32_t offset = Read32(image, field);
  // Offsets below the old header area, including 0 for absent data, stay as they are. For example,
  // 0x400 with old SizeOfHeaders 0x400 and growth 0x200 becomes 0x600.
  if (offset >= oldSizeOfHeaders) Write32(image, field, offset + growth);
}

// After the header area grew by growth bytes, moves every raw file offset that
// pointed behind it: section data, relocations, line numbers, the COFF symbol
// table and the data of debug directory entries. image is the new image with
// its headers at 0x100 (described by moved).
bool ShiftRawOffsets(std::string& image, const PeHeaders& moved, uint32_t oldSizeOfHeaders,
                     uint32_t growth, std::string& error) {
  for (uint32_t i = 0; i < moved.sectionCount; ++i) {
    for (uint32_t field : {20u, 24u, 28u}) ShiftOffset(image, SectionField(moved, i, field), oldSizeOfHeaders, growth);
  }
  // PointerToSymbolTable: file header byte 8, after the 4-byte signature.
  ShiftOffset(image, moved.ntOffset + 4 + 8, oldSizeOfHeaders, growth);

  // Read after the section pointers were shifted, so RvaToFileOffset maps the RVA through the new
  // raw pointers and finds the entries in the new image.
  uint32_t debugRva = DirectoryRva(image, moved, kDebugDirectory);
  uint32_t debugSize = DirectorySize(image, moved, kDebugDirectory);
  if (debugSize == 0) return true;
  uint64_t debugAt = RvaToFileOffset(image, moved, debugRva, debugSize);
  if (debugAt == 0) {
    error = "the debug directory lies outside the sections' raw data";
    return false;
  }
  // Only whole entries are visited. For example, debugSize 60 visits entries at 0 and 28 and
  // ignores the last 4 bytes.
  for (uint32_t entry = 0; entry + kDebugEntrySize <= debugSize; entry += kDebugEntrySize)
    ShiftOffset(image, debugAt + entry + 24, oldSizeOfHeaders, growth);
  return true;
}

}  // namespace

bool ReadPeHeaders(const std::string& image, PeHeaders& headers, std::string& error) {
  // Cleared first so a failed read leaves no fields from an earlier image.
  headers = PeHeaders();
  if (image.size() < kDosHeaderSize || image[0] != 'M' || image[1] != 'Z') {
    error = "not a PE image (no MZ header)";
    return false;
  }
  uint32_t ntOffset = Read32(image, kLfanewField);
  // Requires 26 bytes from ntOffset: the signature, the 20-byte file header and the 2-byte
  // optional header magic.
  if (ntOffset < kDosHeaderSize || uint64_t{ntOffset} + 4 + kFileHeaderSize + 2 > image.size() ||
      image.compare(ntOffset, 4, std::string("PE\0\0", 4)) != 0) {
    error = "not a PE image (no PE signature at e_lfanew " + Hex(ntOffset) + ")";
    return false;
  }
  headers.ntOffset = ntOffset;
  headers.machine = Read16(image, ntOffset + 4);
  headers.sectionCount = Read16(image, ntOffset + 6);
  // SizeOfOptionalHeader, file header byte 16; the section table follows the optional header by
  // this amount.
  uint32_t optionalSize = Read16(image, ntOffset + 20);
  headers.optionalOffset = ntOffset + 4 + kFileHeaderSize;
  headers.sectionTableOffset = headers.optionalOffset + optionalSize;
  // sectionCount is at most 65535, so the product fits in 32 bits and the sum is taken in 64.
  uint64_t headersEnd = uint64_t{headers.sectionTableOffset} + headers.sectionCount * kSectionHeaderSize;
  if (optionalSize < 2 || headersEnd > image.size()) {
    error = "not a valid PE image (headers run past the end of the file)";
    return false;
  }
  headers.headersEnd = static_cast<uint32_t>(headersEnd);

  // 0x10B marks PE32 and 0x20B marks PE32+.
  uint16_t magic = Read16(image, headers.optionalOffset);
  if (magic != 0x10B && magic != 0x20B) {
    error = "not a PE32 or PE32+ image (optional header magic " + Hex(magic) + ")";
    return false;
  }
  headers.pe32Plus = magic == 0x20B;
  // PE32+ drops BaseOfData and widens five fields to 8 bytes, so the directories start 16 bytes
  // later; NumberOfRvaAndSizes is the dword just before them.
  uint32_t directoryStart = headers.pe32Plus ? 112 : 96;
  if (optionalSize < directoryStart) {
    error = "not a valid PE image (optional header too short)";
    return false;
  }
  uint32_t directoryCount = Read32(image, headers.optionalOffset + directoryStart - 4);
  if (directoryCount > kMaxDirectories) directoryCount = kMaxDirectories;
  // For example, a PE32 image with 16 directories needs 96 + 128 = 224 (0xE0) bytes of optional
  // header.
  if (directoryStart + directoryCount * 8 > optionalSize) {
    error = "not a valid PE image (data directories past the optional header)";
    return false;
  }
  headers.directoryOffset = headers.optionalOffset + directoryStart;
  headers.directoryCount = directoryCount;
  // These offsets (32, 36, 60, 64) are the same in PE32 and PE32+.
  headers.sectionAlignment = Read32(image, headers.optionalOffset + 32);
  headers.fileAlignment = Read32(image, headers.optionalOffset + 36);
  headers.sizeOfHeaders = Read32(image, headers.optionalOffset + 60);
  headers.checksumOffset = headers.optionalOffset + 64;
  if (!IsPowerOfTwo(headers.fileAlignment) || !IsPowerOfTwo(headers.sectionAlignment)) {
    error = "not a valid PE image (alignment not a power of two)";
    return false;
  }
  // SizeOfHeaders must cover the whole section table and lie inside the file; FixPeLayout relies
  // on both when it splits the image at this offset.
  if (headers.sizeOfHeaders < headers.headersEnd || headers.sizeOfHeaders > image.size()) {
    error = "not a valid PE image (SizeOfHeaders " + Hex(headers.sizeOfHeaders) + " does not hold the headers)";
    return false;
  }
  return true;
}

uint32_t ComputePeChecksum(const std::string& image, uint32_t checksumOffset) {
  auto byteAt = [&](uint64_t at) -> uint32_t {
    // Bytes past the end read as zero, which pads an odd-length image; the four CheckSum bytes
    // count as zero so a stored checksum does not feed into itself.
    if (at >= image.size() || (at >= checksumOffset && at < uint64_t{checksumOffset} + 4)) return 0;
    return static_cast<uint8_t>(image[at]);
  };
  uint32_t sum = 0;
  for (uint64_t at = 0; at < image.size(); at += 2) {
    sum += byteAt(at) | byteAt(at + 1) << 8;
    // Folds the carry back after each word, so sum never exceeds 17 bits.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  // The length is added after the final fold.
  return sum + static_cast<uint32_t>(image.size());
}

bool FixPeLayout(std::string& image, std::string& error) {
  PeHeaders old;
  if (!ReadPeHeaders(image, old, error)) return false;
  error = RefusalReason(image, old);
  if (!error.empty()) return false;

  // The headers move from old.ntOffset to 0x100; the header area grows by
  // whole FileAlignment blocks when they no longer fit in SizeOfHeaders.
  uint32_t headersLength = old.headersEnd - old.ntOffset;
  // For example, ntOffset 0x80, headersEnd 0x1F8 and SizeOfHeaders 0x200 give a length of 0x178
  // and a movedEnd of 0x278, which rounds to 0x400 with FileAlignment 0x200, a growth of 0x200.
  uint64_t movedEnd = uint64_t{kNtHeadersOffset} + headersLength;
  uint64_t sizeOfHeaders = old.sizeOfHeaders;
  if (movedEnd > sizeOfHeaders) sizeOfHeaders = RoundUp(movedEnd, old.fileAlignment);
  uint32_t growth = static_cast<uint32_t>(sizeOfHeaders - old.sizeOfHeaders);
  // A grown header area must still end at or below the first section's VirtualAddress; without
  // growth the area keeps its size.
  if (growth != 0 && sizeOfHeaders > LowestSectionAddress(image, old)) {
    error = "the section table does not fit: the header area would overlap the first section";
    return false;
  }

  // Copies the DOS header and stub only up to the old NT headers or 0x80, whichever comes first.
  uint32_t keptDos = old.ntOffset < kDosStubEnd ? old.ntOffset : kDosStubEnd;
  std::string fixed = image.substr(0, keptDos);
  fixed.resize(kNtHeadersOffset, '\0');
  fixed.append(image, old.ntOffset, headersLength);
  // Zero-pads from the end of the moved section table to the new SizeOfHeaders; sizeOfHeaders is
  // never below movedEnd here.
  fixed.resize(sizeOfHeaders, '\0');
  // The rest of the file follows unchanged, now growth bytes later.
  fixed.append(image, old.sizeOfHeaders, std::string::npos);
  Write32(fixed, kLfanewField, kNtHeadersOffset);
  // SizeOfHeaders is optional header byte 60.
  Write32(fixed, kNtHeadersOffset + 4 + kFileHeaderSize + 60, static_cast<uint32_t>(sizeOfHeaders));

  PeHeaders moved;
  // Re-reads from the new image so that the offsets point at the moved headers; this also
  // validates the result.
  if (!ReadPeHeaders(fixed, moved, error)) return false;
  if (growth != 0 && !ShiftRawOffsets(fixed, moved, old.sizeOfHeaders, growth, error)) return false;
  // Written last, because the checksum covers every byte written before it.
  Write32(fixed, moved.checksumOffset, ComputePeChecksum(fixed, moved.checksumOffset));
  // Every earlier return leaves image untouched; only success swaps in the new bytes.
  image.swap(fixed);
  return true;
}

bool CheckPeLayout(const std::string& image, std::string& description) {
  // 0x104 bytes keep the signature compare and the 248-255 loop in range.
  if (image.size() < kNtHeadersOffset + 4) {
    description = "file too short for a PE image";
    return false;
  }
  if (image[0] != 'M' || image[1] != 'Z') {
    description = "no MZ header";
    return false;
  }
  uint32_t ntOffset = Read32(image, kLfanewField);
  if (ntOffset != kNtHeadersOffset) {
    description = "e_lfanew is " + Hex(ntOffset) + ", not 0x100";
    return false;
  }
  if (image.compare(kNtHeadersOffset, 4, std::string("PE\0\0", 4)) != 0) {
    description = "no PE signature at offset 256";
    return false;
  }
  // Checks bytes 248 through 255.
  for (uint32_t at = kPackageEndOffset; at < kNtHeadersOffset; ++at) {
    if (image[at] != '\0') {
      description = "bytes 248-255 are not zero";
      return false;
    }
  }
  PeHeaders headers;
  std::string error;
  if (!ReadPeHeaders(image, headers, error)) {
    description = error;
    return false;
  }
  // CheckSum is compared against a fresh sum of the file as it stands.
  uint32_t stored = Read32(image, headers.checksumOffset);
  uint32_t computed = ComputePeChecksum(image, headers.checksumOffset);
  std::string layout = MachineName(headers.machine) + (headers.pe32Plus ? " PE32+" : " PE32") +
                       ", " + std::to_string(headers.sectionCount) + " sections, NT headers at 0x100" +
                       ", SizeOfHeaders " + Hex(headers.sizeOfHeaders);
  if (stored != computed) {
    description = layout + ", checksum " + Hex(stored) + " wrong (computed " + Hex(computed) + ")";
    return false;
  }
  description = layout + ", checksum " + Hex(stored) + " ok";
  return true;
}

}  // namespace kv
