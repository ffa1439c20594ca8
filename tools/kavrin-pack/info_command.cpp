// kavrin-pack info: writes the size and SHA-256 of the UPDATE and INFORM files into an
// INFO file, editing it in place so that everything else the vendor wrote stays.
#include <nettle/sha2.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <vector>

#include "commands.h"
#include "system/text.h"

namespace kv::pack {

namespace {

struct IniValue {
  std::string section, key, value;
};

// Size and SHA-256 (64 lowercase hex digits) of a whole file, read in pieces.
bool MeasureFile(const std::string& path, std::int64_t& size, std::string& sha256) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  sha256_ctx context;
  sha256_init(&context);
  std::vector<char> buffer(1 << 20);
  size = 0;
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    sha256_update(&context, static_cast<std::size_t>(got), reinterpret_cast<const std::uint8_t*>(buffer.data()));
    size += got;
  }
  if (in.bad()) return false;
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, SHA256_DIGEST_SIZE, digest);
  static const char kHex[] = "0123456789abcdef";
  sha256.clear();
  for (std::uint8_t byte : digest) {
    sha256 += kHex[byte >> 4];
    sha256 += kHex[byte & 15];
  }
  return true;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The name of a "[Section]" line, or false for any other line. A UTF-8 byte-order
// mark before the first header is not part of the name.
bool SectionName(const std::string& line, std::string& name) {
  std::string text = Trim(line);
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text = Trim(text.substr(3));
  if (text.size() < 2 || text.front() != '[') return false;
  const std::size_t close = text.find(']');
  if (close == std::string::npos) return false;
  name = Trim(text.substr(1, close - 1));
  return true;
}

bool IsKeyLine(const std::string& line, const std::string& key) {
  const std::string text = Trim(line);
  if (text.empty() || text[0] == ';' || text[0] == '#') return false;
  const std::size_t equals = text.find('=');
  return equals != std::string::npos && SameTrimmedText(text.substr(0, equals), key);
}

// The line with its value replaced; the key as written and the spacing around "=" stay.
std::string ReplaceValue(const std::string& line, const std::string& value) {
  std::size_t valueStart = line.find('=') + 1;
  while (valueStart < line.size() && (line[valueStart] == ' ' || line[valueStart] == '\t')) ++valueStart;
  return line.substr(0, valueStart) + value;
}

// Sets section/key to value: every line of the key in a section of that name gets the
// value (the profile functions read the first one; none may keep an old one). A missing
// key goes after the last non-blank line of the first such section, a missing section
// to the end of the file. Names are compared as the profile functions do, ignoring case.
void SetValue(std::vector<std::string>& lines, const IniValue& item) {
  bool inSection = false, replaced = false;
  std::size_t insertAt = std::string::npos;  // after the first section's last non-blank line
  bool firstSectionOpen = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string name;
    if (SectionName(lines[i], name)) {
      inSection = SameTrimmedText(name, item.section);
      firstSectionOpen = false;
      if (inSection && insertAt == std::string::npos) {
        insertAt = i + 1;
        firstSectionOpen = true;
      }
      continue;
    }
    if (firstSectionOpen && !Trim(lines[i]).empty()) insertAt = i + 1;
    if (inSection && IsKeyLine(lines[i], item.key)) {
      lines[i] = ReplaceValue(lines[i], item.value);
      replaced = true;
    }
  }
  if (replaced) return;
  const std::string line = item.key + "=" + item.value;
  if (insertAt != std::string::npos) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
    return;
  }
  if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
  lines.push_back("[" + item.section + "]");
  lines.push_back(line);
}

bool ReadInfoFile(const std::string& path, std::string& text) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    text.clear();  // a new INFO file
    return errno == ENOENT;
  }
  if (!S_ISREG(info.st_mode)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream content;
  content << in.rdbuf();
  if (in.bad()) return false;
  text = content.str();
  return true;
}

// Under a temporary name beside it, then renamed over it: a failed write leaves the
// old file as it was.
bool WriteInfoFile(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  const std::string temp = path + ".kavrin-part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

// Adds the size and hash keys of one file; false (with the message printed) when the
// file cannot be read or is too large for the agent's 32-bit sizes.
bool AddFileValues(const std::string& file, const std::string& section, const std::string& sizeKey,
                   const std::string& hashKey, std::vector<IniValue>& values) {
  std::int64_t size = 0;
  std::string sha256;
  if (!MeasureFile(file, size, sha256)) {
    std::cerr << "error: " << file << ": cannot read the file\n";
    return false;
  }
  if (size > std::numeric_limits<std::int32_t>::max()) {
    std::cerr << "error: " << file << ": " << size
              << " bytes is more than the agent's size keys hold (2147483647)\n";
    return false;
  }
  values.push_back({section, sizeKey, std::to_string(size)});
  values.push_back({section, hashKey, sha256});
  return true;
}

}  // namespace

int InfoCommand(const InfoOptions& options) {
  if (options.updateFile.empty() && options.informFile.empty()) {
    std::cerr << "error: nothing to write: give --update FILE and/or --inform FILE\n";
    return 1;
  }
  std::vector<IniValue> values;
  if (!options.updateFile.empty() &&
      !AddFileValues(options.updateFile, "NewSetup", "SizeOfUpdateFile", "Sha256OfUpdateFile", values))
    return 1;
  if (!options.informFile.empty() &&
      !AddFileValues(options.informFile, "AutoInform", "SizeOfInformFile", "Sha256OfInformFile", values))
    return 1;

  std::string text;
  if (!ReadInfoFile(options.infoFile, text)) {
    std::cerr << "error: " << options.infoFile << ": cannot read the INFO file\n";
    return 1;
  }
  std::vector<std::string> lines = SplitLines(text);
  for (const IniValue& value : values) SetValue(lines, value);
  if (!WriteInfoFile(options.infoFile, lines)) {
    std::cerr << "error: " << options.infoFile << ": cannot write\n";
    return 1;
  }
  for (const IniValue& value : values) std::cout << value.section << "/" << value.key << "=" << value.value << "\n";
  std::cout << "wrote " << options.infoFile << "\n";
  if (!options.signKey.empty()) {
    std::string error;
    if (!SignFileDetached(options.infoFile, options.signKey, error)) {
      std::cerr << "error: " << error << "\n";
      return 1;
    }
    std::cout << "wrote " << options.infoFile << ".sig\n";
  }
  return 0;
}

}  // namespace kv::pack
