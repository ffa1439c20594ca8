// Package blocks: reading with clamped lengths, headers and lists.
#include "package/blocks.h"

#include "system/text.h"

namespace kv {

namespace {

// The bytes of a block that the file really holds, never more than that.
std::int64_t AvailableLength(const ByteSource& file, std::int64_t start, std::int64_t wanted) {
  // A negative size gives no bytes at all rather than a negative count.
  if (file.size < 0) return 0;
  const std::int64_t left = file.size - start;
  if (left <= 0) return 0;
  // The result is the smaller of wanted and what lies after start; e.g. size 100, start 90, wanted
  // 20 gives 10.
  return wanted < left ? wanted : left;
}

}  // namespace

bool ReadBlock(const ByteSource& file, std::int64_t position, PackageBlock& block) {
  // The block is reset first, so a false return leaves it at its defaults.
  block = PackageBlock();
  std::uint32_t word = 0;
  if (!ReadSourceWord(file, position, word)) return false;
  block.storedLength = static_cast<std::int32_t>(word);
  // The magnitude is taken in 64 bits because negating -2^31 in 32 bits overflows; that word gives
  // a length of 2^31.
  const std::int64_t length = block.storedLength < 0 ? -static_cast<std::int64_t>(block.storedLength)
                                                     : block.storedLength;
  // next uses the unclamped length, so it can lie past the file's end even when data was cut
  // short.
  block.next = position + 4 + length;
  block.data = ReadSourceBytes(file, position + 4, AvailableLength(file, position + 4, length));
  return true;
}

bool ReadDescriptorBlock(const ByteSource& file, std::int64_t position, std::string& text,
                         std::int64_t& next) {
  text.clear();
  std::uint32_t word = 0;
  if (!ReadSourceWord(file, position, word)) {
    // With no length word, next stays at position.
    next = position;
    return false;
  }
  const auto length = static_cast<std::int32_t>(word);
  // A zero or negative L advances only past the length word; e.g. L = -5 gives next = position + 4
  // and empty text.
  next = position + 4 + (length > 0 ? length : 0);
  if (length > 0) {
    text = ReadSourceBytes(file, position + 4, AvailableLength(file, position + 4, length));
  }
  return true;
}

std::string EncodeBlock(const std::string& data, bool compressed) {
  const auto size = static_cast<std::int32_t>(data.size());
  // The stored word is little-endian; e.g. 3 stored bytes give -3, written FD FF FF FF. Empty data
  // gives 0, which ReadBlock's rule reads as stored.
  const auto stored = static_cast<std::uint32_t>(compressed ? size : -size);
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((stored >> (8 * i)) & 0xFF);
  return out + data;
}

bool SplitBlockData(const std::string& data, std::string& header, std::string& content) {
  const std::size_t zero = data.find('\0');
  // Only the first byte 0 splits, so the content may hold more of them.
  if (zero == std::string::npos || zero == 0) return false;
  header = data.substr(0, zero);
  content = data.substr(zero + 1);
  return true;
}

std::uint32_t DecimalDate(const std::string& field) {
  // Ten digits at most keep the running value within 64 bits; anything above 4294967295, e.g.
  // "4294967296", gives 0.
  if (field.empty() || field.size() > 10) return 0;
  std::uint64_t value = 0;
  for (char ch : field) {
    if (ch < '0' || ch > '9') return 0;
    value = value * 10 + static_cast<unsigned>(ch - '0');
  }
  return value > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(value);
}

BlockHeader ParseBlockHeader(const std::string& header) {
  BlockHeader result;
  const std::string nameField = ListItem(header, 0, "");
  result.dosDate = DecimalDate(ListItem(header, 1, ""));
  // A "*" anywhere makes the whole header the run entry, unless the name field holds one, which
  // then takes over below.
  if (header.find('*') != std::string::npos) {
    result.runEntrySet = true;
    result.runEntry = header;
  }
  const std::size_t star = nameField.find('*');
  if (star != std::string::npos) {
    result.runEntrySet = true;
    result.runEntry = nameField;
    result.name = nameField.substr(0, star);
  } else {
    result.name = nameField;
  }
  return result;
}

bool BuildDelimitedList(const std::vector<std::string>& items, std::string& list) {
  std::string joined;
  for (const std::string& item : items) {
    // A byte 0 would end the header early when SplitBlockData cuts the block's data.
    if (item.find('\0') != std::string::npos) return false;
    joined += item;
  }
  char separator = 0;
  for (const char* candidate = SeparatorCandidates; ; ++candidate) {
    // The candidate list ends with the byte 0xFF; the terminating NUL ends the search.
    if (*candidate == '\0') return false;
    if (joined.find(*candidate) == std::string::npos) {
      separator = *candidate;
      break;
    }
  }
  // The list starts and ends with the separator; e.g. items a, b with separator s give "sasbs".
  list.assign(1, separator);
  for (const std::string& item : items) {
    list += item;
    list += separator;
  }
  return true;
}

bool BuildBlockData(const std::string& nameField, std::uint32_t dosDate,
                    const std::string& content, std::string& data) {
  std::string header;
  // The name and the date become items 0 and 1, the fields ParseBlockHeader takes.
  if (!BuildDelimitedList({nameField, std::to_string(dosDate)}, header)) return false;
  data = header;
  data += '\0';
  data += content;
  return true;
}

}  // namespace kv
