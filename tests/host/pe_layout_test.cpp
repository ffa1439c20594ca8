// The pe-layout tool's header move, on small PE32 and PE32+ images built here.
#include "pe-layout/pe_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Builds small linker-style PE32 and PE32+ images in memory, runs kv::FixPeLayout on them and
// checks the result byte by byte against an untouched copy. MakeImage writes the header fields the
// tests read, the accessor helpers find those fields again through e_lfanew, and ReferenceChecksum
// recomputes the PE checksum independently of kv::ComputePeChecksum. The parameterised move test
// expects the NT headers at 0x100, a header area grown by MoveCase::growth, and every file offset
// (section raw pointers, symbol table, debug data) shifted by that growth. Other tests cover a
// repeated fix, checksum repair, refusals that must leave the bytes alone, and kv::CheckPeLayout's
// messages.
constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionSize = 0x200;
constexpr uint32_t kDebugEntryAt = 0x40;     // in section 2
constexpr uint32_t kDebugDataAt = 0x80;      // in section 2
// Both strings are appended after the last section, and the move test expects them, unchanged and
// contiguous, from the new PointerToSymbolTable to the end of the file.
const std::string kSymbols = "SYMBOL-TABLE-AND-STRINGS";
const std::string kOverlay = "OVERLAY-BYTES-AFTER-THE-SECTIONS";

// Little-endian read, assembled from the highest byte down; at + 3 must lie inside image, since no
// helper here checks bounds.
uint32_t Get32(const std::string& image, uint32_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(image[at + i]);
  return value;
}

uint16_t Get16(const std::string& image, uint32_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(image[at]) | static_cast<uint8_t>(image[at + 1]) << 8);
}

void Put32(std::string& image, uint32_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
}

void Put16(std::string& image, uint32_t at, uint16_t value) {
  image[at] = static_cast<char>(value);
  image[at + 1] = static_cast<char>(value >> 8);
}

// Where the fields of an image's headers are, found through e_lfanew.
uint32_t NtOffset(const std::string& image) { return Get32(image, 0x3C); }
// The optional header follows the 4-byte PE signature and the 20-byte file header.
uint32_t OptionalOffset(const std::string& image) { return NtOffset(image) + 24; }
bool IsPlus(const std::string& image) { return Get16(image, OptionalOffset(image)) == 0x20B; }
uint32_t SectionHeader(const std::string& image, uint32_t i) {
  // The section table starts SizeOfOptionalHeader bytes (read from NT + 20) after the optional
  // header, not at an offset implied by the magic; each entry is 40 bytes.
  return OptionalOffset(image) + Get16(image, NtOffset(image) + 20) + i * 40;
}
// PointerToRawData sits at byte 20 of a section header.
uint32_t RawPointer(const std::string& image, uint32_t i) { return Get32(image, SectionHeader(image, i) + 20); }
uint32_t SizeOfHeaders(const std::string& image) { return Get32(image, OptionalOffset(image) + 60); }
uint32_t StoredChecksum(const std::string& image) { return Get32(image, OptionalOffset(image) + 64); }
uint32_t SymbolPointer(const std::string& image) { return Get32(image, NtOffset(image) + 12); }
// Data directories start 96 bytes into a PE32 optional header and 112 into PE32+, whose ImageBase
// and stack and heap sizes are 64-bit; each entry is an 8-byte RVA and size.
uint32_t Directory(const std::string& image, uint32_t i) {
  return OptionalOffset(image) + (IsPlus(image) ? 112 : 96) + i * 8;
}

// A linked image as GNU ld lays it out: DOS stub, NT headers at ntOffset, the
// header area rounded to FileAlignment (at least 0x400), sections of 0x200 bytes each with
// their own byte pattern, an import directory in section 1, a debug directory
// in section 2 whose entry points at raw data, a COFF symbol table and an
// overlay after the sections.
std::string MakeImage(bool plus, uint32_t sections, uint32_t ntOffset = 0x80) {
  uint32_t optionalSize = plus ? 0xF0 : 0xE0;
  // Example: PE32, 14 sections, ntOffset 0x80 gives 0x80 + 24 + 0xE0 + 560 = 0x3A8, rounded up to
  // 0x400; the same table under NT headers at 0x100 would end at 0x428, which is why that case
  // expects growth 0x200.
  uint32_t headersEnd = ntOffset + 24 + optionalSize + sections * 40;
  uint32_t sizeOfHeaders = (headersEnd + kFileAlignment - 1) / kFileAlignment * kFileAlignment;
  if (sizeOfHeaders < 0x400) sizeOfHeaders = 0x400;  // GNU ld's smallest header area
  std::string image(sizeOfHeaders + sections * kSectionSize, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  // Each DOS-header byte holds its own offset, so the move test can see that bytes 2 to 0x3B
  // survive unchanged.
  for (uint32_t at = 2; at < 0x3C; ++at) image[at] = static_cast<char>(at);
  Put32(image, 0x3C, ntOffset);
  // Stub bytes 'S' fill 0x40 up to the NT headers; there are none when ntOffset is 0x40.
  for (uint32_t at = 0x40; at < ntOffset; ++at) image[at] = 'S';

  image.replace(ntOffset, 4, std::string("PE\0\0", 4));
  Put16(image, ntOffset + 4, plus ? 0x8664 : 0x14C);
  Put16(image, ntOffset + 6, static_cast<uint16_t>(sections));
  Put32(image, ntOffset + 8, 0x5F000000);
  // The size at this point is the end of the last section, where kSymbols is appended once the
  // sections are written.
  Put32(image, ntOffset + 12, static_cast<uint32_t>(image.size()));  // symbol table follows the sections
  Put32(image, ntOffset + 16, 1);
  Put16(image, ntOffset + 20, static_cast<uint16_t>(optionalSize));
  Put16(image, ntOffset + 22, 0x22E);

  uint32_t optional = ntOffset + 24;
  Put16(image, optional, plus ? 0x20B : 0x10B);
  Put32(image, optional + 16, 0x1000);  // entry point
  Put32(image, optional + 32, 0x1000);  // SectionAlignment
  Put32(image, optional + 36, kFileAlignment);
  // SizeOfImage: one 0x1000 page for the headers and one per section, matching the VirtualAddress
  // values given below.
  Put32(image, optional + 56, 0x1000 * (sections + 1));
  Put32(image, optional + 60, sizeOfHeaders);
  Put32(image, optional + 64, 0x1234);  // the linker's checksum, soon stale
  Put16(image, optional + 68, 3);
  Put32(image, optional + (plus ? 108 : 92), 16);
  uint32_t directories = optional + (plus ? 112 : 96);
  // RVA 0x1010 falls inside the first section, whose VirtualAddress is 0x1000, so it lies outside
  // the header area.
  Put32(image, directories + 1 * 8, 0x1010);  // import directory in section 1
  Put32(image, directories + 1 * 8 + 4, 0x28);

  for (uint32_t i = 0; i < sections; ++i) {
    uint32_t header = ntOffset + 24 + optionalSize + i * 40;
    // Names run .sA, .sB and so on, wrapping after 26; the remaining name bytes stay zero.
    image.replace(header, 3, ".s" + std::string(1, static_cast<char>('A' + i % 26)));
    Put32(image, header + 8, kSectionSize);
    Put32(image, header + 12, 0x1000 * (i + 1));
    Put32(image, header + 16, kSectionSize);
    // Sections follow the header area back to back; these are the file offsets a grown header area
    // must shift.
    Put32(image, header + 20, sizeOfHeaders + i * kSectionSize);
    Put32(image, header + 36, 0x40000040);
    // The pattern differs by section and by byte, so data copied to the wrong offset fails the
    // comparison.
    for (uint32_t j = 0; j < kSectionSize; ++j)
      image[sizeOfHeaders + i * kSectionSize + j] = static_cast<char>(i * 37 + j * 7 + 1);
  }
  // Only the second section (VA 0x2000) carries the debug directory, so one-section images have
  // none; every move case uses at least two.
  if (sections >= 2) {
    uint32_t section2 = sizeOfHeaders + kSectionSize;
    Put32(image, directories + 6 * 8, 0x2000 + kDebugEntryAt);
    Put32(image, directories + 6 * 8 + 4, 28);
    std::string entry(28, '\0');
    Put32(entry, 12, 2);  // CodeView
    Put32(entry, 16, 0x19);
    Put32(entry, 20, 0x2000 + kDebugDataAt);
    // PointerToRawData is a file offset, unlike the RVA above, so it has to follow the section
    // when the header area grows; the move test adds growth to exactly this field.
    Put32(entry, 24, section2 + kDebugDataAt);
    image.replace(section2 + kDebugEntryAt, 28, entry);
  }
  image += kSymbols + kOverlay;
  return image;
}

// The PE checksum by its definition: the sum of all 16-bit words of the file
// (CheckSum counted as zero) in ones' complement, plus the file length.
uint32_t ReferenceChecksum(std::string image) {
  // CheckSum is counted as zero; image is taken by value, so the caller's stored value stays.
  Put32(image, OptionalOffset(image) + 64, 0);
  const uint32_t length = static_cast<uint32_t>(image.size());
  // For an odd length a zero pad byte completes the last word, while length keeps the unpadded
  // size.
  if (image.size() % 2 != 0) image += '\0';
  uint64_t sum = 0;
  for (uint32_t at = 0; at < image.size(); at += 2) sum += Get16(image, at);
  while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum) + length;
}

// One move scenario: format, section count, where the linker put the NT headers, and how much
// SizeOfHeaders and every file offset must grow.
struct MoveCase {
  bool plus;
  uint32_t sections;
  uint32_t ntOffset;
  uint32_t growth;  // how much the header area must grow
};

class PeLayoutMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(PeLayoutMove, HeadersMoveAndEveryFileOffsetFollowsItsData) {
  const MoveCase c = GetParam();
  const std::string original = MakeImage(c.plus, c.sections, c.ntOffset);
  // Guards the builder itself: the symbol pointer must reach the appended strings, which run to
  // the end of the file.
  ASSERT_EQ(Get32(original, NtOffset(original) + 12) + kSymbols.size() + kOverlay.size(), original.size());
  std::string image = original;
  std::string error;
  ASSERT_TRUE(kv::FixPeLayout(image, error)) << error;

  EXPECT_EQ(original.size() + c.growth, image.size());
  // In every case the NT headers end up at 0x100, whatever ntOffset was.
  EXPECT_EQ(0x100u, NtOffset(image));
  EXPECT_EQ(std::string("PE\0\0", 4), image.substr(0x100, 4));
  EXPECT_EQ(original.substr(0, 0x3C), image.substr(0, 0x3C));
  // Stub bytes are kept only below 0x80; everything from there to 0x100, including linker data
  // before NT headers at 0xC8 or the stub of an image already at 0x100, must be zero afterwards.
  uint32_t stubEnd = c.ntOffset < 0x80 ? c.ntOffset : 0x80;
  EXPECT_EQ(original.substr(0x40, stubEnd - 0x40), image.substr(0x40, stubEnd - 0x40));
  EXPECT_EQ(std::string(0x100 - stubEnd, '\0'), image.substr(stubEnd, 0x100 - stubEnd));

  // The headers are the same bytes apart from SizeOfHeaders, the checksum and
  // the shifted file offsets.
  EXPECT_EQ(SizeOfHeaders(original) + c.growth, SizeOfHeaders(image));
  // Signature, Machine, NumberOfSections and TimeDateStamp; PointerToSymbolTable at +12 is skipped
  // because it shifts.
  EXPECT_EQ(original.substr(c.ntOffset, 12), image.substr(0x100, 12));
  // NumberOfSymbols, SizeOfOptionalHeader, Characteristics and the optional header up to
  // SizeOfHeaders at +60 must all be unchanged.
  EXPECT_EQ(original.substr(c.ntOffset + 16, 8 + 60), image.substr(0x100 + 16, 8 + 60));
  for (uint32_t i = 0; i < c.sections; ++i) {
    EXPECT_EQ(RawPointer(original, i) + c.growth, RawPointer(image, i)) << "section " << i;
    // Name, VirtualSize, VirtualAddress and SizeOfRawData; PointerToRawData at +20 is checked just
    // above.
    EXPECT_EQ(original.substr(SectionHeader(original, i), 20), image.substr(SectionHeader(image, i), 20));
    // Zero relocation and line-number pointers stay zero.
    EXPECT_EQ(original.substr(SectionHeader(original, i) + 24, 16), image.substr(SectionHeader(image, i) + 24, 16));
    std::string data = original.substr(RawPointer(original, i), kSectionSize);
    // Section index 1 holds the debug entry; its PointerToRawData is the only part of any
    // section's data expected to change.
    if (i == 1) Put32(data, kDebugEntryAt + 24, Get32(data, kDebugEntryAt + 24) + c.growth);
    EXPECT_EQ(data, image.substr(RawPointer(image, i), kSectionSize)) << "section " << i;
  }
  // Bytes between the end of the section table and SizeOfHeaders must be zero; with growth they
  // include the inserted padding.
  EXPECT_EQ(std::string(SizeOfHeaders(image) - (0x100 + 24 + Get16(image, 0x100 + 20) + c.sections * 40), '\0'),
            image.substr(SectionHeader(image, c.sections), SizeOfHeaders(image) - SectionHeader(image, c.sections)));
  EXPECT_EQ(kSymbols + kOverlay, image.substr(SymbolPointer(image)));
  uint32_t debugEntry = RawPointer(image, 1) + kDebugEntryAt;
  EXPECT_EQ(RawPointer(image, 1) + kDebugDataAt, Get32(image, debugEntry + 24));

  // The fix must leave a checksum matching the definition, not the linker's stale 0x1234.
  EXPECT_EQ(ReferenceChecksum(image), StoredChecksum(image));
  std::string description;
  EXPECT_TRUE(kv::CheckPeLayout(image, description)) << description;
  // Machine 0x14C is reported as i386 PE32 and 0x8664 as x86_64 PE32+.
  EXPECT_NE(std::string::npos, description.find(c.plus ? "x86_64 PE32+" : "i386 PE32")) << description;
}

// Growth follows from where the table ends with NT headers at 0x100: PE32 with 13 sections ends at
// 0x100 + 24 + 0xE0 + 520 = 0x400 and fits, 14 end at 0x428 and need 0x600; PE32+ fits 12 sections
// (0x3E8) but not 13 (0x410).
INSTANTIATE_TEST_SUITE_P(Images, PeLayoutMove,
                         ::testing::Values(MoveCase{false, 2, 0x80, 0},   // PE32
                                           MoveCase{true, 2, 0x80, 0},    // PE32+
                                           MoveCase{false, 13, 0x80, 0},  // PE32, table ends exactly at 0x400
                                           MoveCase{false, 14, 0x80, 0x200},  // PE32, one more: grows
                                           MoveCase{true, 12, 0x80, 0},
                                           MoveCase{true, 13, 0x80, 0x200},  // PE32+, table no longer fits
                                           MoveCase{true, 3, 0x40, 0},    // no DOS stub at all
                                           MoveCase{true, 3, 0xC8, 0},    // headers after some linker data
                                           MoveCase{false, 3, 0x100, 0}));  // already in place

// The second call must succeed and leave the already moved and grown 14-section image byte for
// byte the same.
TEST(PeLayout, AFixedImageIsLeftAsItIs) {
  for (bool plus : {false, true}) {
    std::string image = MakeImage(plus, 14);
    std::string error;
    ASSERT_TRUE(kv::FixPeLayout(image, error)) << error;
    const std::string once = image;
    ASSERT_TRUE(kv::FixPeLayout(image, error)) << error;
    EXPECT_EQ(once, image);
  }
}

TEST(PeLayout, AStaleChecksumIsRecomputedEvenWhenTheHeadersAreInPlace) {
  std::string image = MakeImage(true, 2, 0x100);
  // Zeroes the stub bytes 0x80 to 0xFF, so the headers are already laid out as the fix leaves them
  // and only the linker's checksum is stale.
  image.replace(0x80, 0x80, 0x80, '\0');
  std::string description;
  EXPECT_FALSE(kv::CheckPeLayout(image, description));
  EXPECT_NE(std::string::npos, description.find("checksum 0x1234 wrong")) << description;
  std::string error;
  ASSERT_TRUE(kv::FixPeLayout(image, error)) << error;
  EXPECT_EQ(ReferenceChecksum(image), StoredChecksum(image));
  EXPECT_TRUE(kv::CheckPeLayout(image, description)) << description;
}

TEST(PeLayout, ChecksumCountsAnOddLastByte) {
  std::string image = MakeImage(false, 2);
  // An odd trailing byte makes the last word incomplete; kv::ComputePeChecksum is given the offset
  // of the CheckSum field.
  image += '\x7F';
  EXPECT_EQ(ReferenceChecksum(image), kv::ComputePeChecksum(image, OptionalOffset(image) + 64));
}

// Images the tool must refuse: it returns false and leaves the bytes alone.
struct RefusalCase {
  const char* name;
  // Damages one field of a freshly built image before the fix is tried.
  void (*spoil)(std::string& image);
  const char* reason;  // a piece of the message
};

// Directory 4 is the certificate table, and a size alone counts as signed; directory 2 with size
// 0x10 and RVA 0 counts as lying in the headers; the last case puts the first section's
// VirtualAddress at SizeOfHeaders (0x400), which a header area grown to 0x600 would overlap.
const RefusalCase kRefusals[] = {
    {"signed", [](std::string& i) { Put32(i, Directory(i, 4), static_cast<uint32_t>(i.size()) - 8); Put32(i, Directory(i, 4) + 4, 8); },
     "signed"},
    {"signed, size only", [](std::string& i) { Put32(i, Directory(i, 4) + 4, 8); }, "signed"},
    {"bound imports in the headers", [](std::string& i) { Put32(i, Directory(i, 11), 0x300); Put32(i, Directory(i, 11) + 4, 0x20); },
     "data directory 11 lies in the headers"},
    {"directory with size but no address", [](std::string& i) { Put32(i, Directory(i, 2) + 4, 0x10); },
     "data directory 2 lies in the headers"},
    {"no MZ", [](std::string& i) { i[0] = 'Z'; }, "no MZ"},
    {"e_lfanew past the end", [](std::string& i) { Put32(i, 0x3C, static_cast<uint32_t>(i.size())); }, "no PE signature"},
    {"e_lfanew inside the DOS header", [](std::string& i) { Put32(i, 0x3C, 0x20); }, "no PE signature"},
    {"no PE signature", [](std::string& i) { i[NtOffset(i) + 1] = 'X'; }, "no PE signature"},
    {"ROM optional header", [](std::string& i) { Put16(i, OptionalOffset(i), 0x107); }, "PE32 or PE32+"},
    {"section table past the end", [](std::string& i) { Put16(i, NtOffset(i) + 6, 0xFFFF); }, "past the end"},
    {"SizeOfHeaders below the section table", [](std::string& i) { Put32(i, OptionalOffset(i) + 60, 0x200); }, "SizeOfHeaders"},
    {"FileAlignment zero", [](std::string& i) { Put32(i, OptionalOffset(i) + 36, 0); }, "alignment"},
    {"section data past the end", [](std::string& i) { Put32(i, SectionHeader(i, 1) + 16, 0x100000); }, "past the end of the file"},
    {"headers would overlap the first section",
     [](std::string& i) { Put32(i, SectionHeader(i, 0) + 12, SizeOfHeaders(i)); }, "overlap the first section"},
};

TEST(PeLayout, RefusesWhatItCannotMoveAndLeavesTheBytesAlone) {
  for (const RefusalCase& c : kRefusals) {
    for (bool plus : {false, true}) {
      std::string image = MakeImage(plus, plus ? 13 : 14);  // both need the header area to grow
      c.spoil(image);
      const std::string before = image;
      std::string error;
      EXPECT_FALSE(kv::FixPeLayout(image, error)) << c.name;
      // A refusal must leave the image exactly as it was, not partly moved.
      EXPECT_EQ(before, image) << c.name;
      EXPECT_NE(std::string::npos, error.find(c.reason)) << c.name << ": " << error;
    }
  }
}

// Starts from a fixed PE32 image and spoils one thing at a time; CheckPeLayout must fail and name
// the fault.
TEST(PeLayout, CheckNamesWhatIsWrong) {
  std::string fixed = MakeImage(false, 2);
  std::string error;
  ASSERT_TRUE(kv::FixPeLayout(fixed, error)) << error;
  // Bytes 248 to 255 lie just below the NT headers at 0x100 and must stay zero, so setting byte
  // 250 or 255 fails the check.
  const struct {
    const char* name;
    void (*spoil)(std::string& image);
    const char* reason;
  } cases[] = {
      {"linker layout", [](std::string& i) { i = MakeImage(false, 2); }, "e_lfanew is 0x80"},
      {"no MZ", [](std::string& i) { i[1] = 'X'; }, "no MZ"},
      {"no PE at 256", [](std::string& i) { i[0x101] = 'Q'; }, "no PE signature at offset 256"},
      {"package end position set", [](std::string& i) { i[250] = 1; }, "bytes 248-255"},
      {"low word set", [](std::string& i) { i[255] = 1; }, "bytes 248-255"},
      {"data changed after the fix", [](std::string& i) { i[RawPointer(i, 0)] ^= 0x55; }, "wrong"},
      {"too short", [](std::string& i) { i.resize(0x80); }, "too short"},
  };
  for (const auto& c : cases) {
    std::string image = fixed;
    c.spoil(image);
    std::string description;
    EXPECT_FALSE(kv::CheckPeLayout(image, description)) << c.name;
    EXPECT_NE(std::string::npos, description.find(c.reason)) << c.name << ": " << description;
  }
}

}  // namespace
