// Layout of the stub's PE headers: moves the NT headers to file offset 0x100 so
// that the DOS header keeps bytes 248-255 free for the package end position.
// Works on a whole file held in memory; keeps no state. Used by the pe-layout tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv {

// Where the NT headers start after the fix, and the DOS header bytes that must
// stay zero for the package end position (high word at 248, low word at 252).
constexpr uint32_t kNtHeadersOffset = 0x100;
constexpr uint32_t kPackageEndOffset = 248;

// The facts about an image that the layout needs, read from its headers.
struct PeHeaders {
  uint32_t ntOffset = 0;         // e_lfanew
  uint16_t machine = 0;
  uint16_t sectionCount = 0;
  bool pe32Plus = false;
  uint32_t optionalOffset = 0;   // start of the optional header
  uint32_t sectionTableOffset = 0;
  uint32_t headersEnd = 0;       // end of the section table
  uint32_t sectionAlignment = 0;
  uint32_t fileAlignment = 0;
  uint32_t sizeOfHeaders = 0;
  uint32_t checksumOffset = 0;
  uint32_t directoryOffset = 0;  // first data directory entry
  uint32_t directoryCount = 0;
};

// Reads and validates the headers of a PE32 or PE32+ image. On failure returns
// false with a short reason in error.
bool ReadPeHeaders(const std::string& image, PeHeaders& headers, std::string& error);

// The PE checksum: the 16-bit folded sum of the image with the CheckSum field
// counted as zero, plus the file length.
uint32_t ComputePeChecksum(const std::string& image, uint32_t checksumOffset);

// Rewrites image so that the NT headers and section table start at 0x100,
// 0x80-0xFF is zero and the checksum is right; grows the header area by whole
// FileAlignment blocks when the section table no longer fits. Refuses signed
// images, images with data directories inside the headers and invalid images:
// then returns false, leaves image untouched and says why in error.
bool FixPeLayout(std::string& image, std::string& error);

// True when the image has the fixed layout (MZ, e_lfanew 0x100, "PE\0\0" at
// 256, zeros at 248-255, correct checksum). description receives one line:
// the layout, or the reason it is not right.
bool CheckPeLayout(const std::string& image, std::string& description);

}  // namespace kv
