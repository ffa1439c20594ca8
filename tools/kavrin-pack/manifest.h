// The INI-style manifest of kavrin-pack: sections, keys and values with the line each
// came from, read strictly (unknown sections and keys are errors with file:line).
// No process-wide state. Used by the build command; docs/manifest.md describes it.
#pragma once

#include <string>
#include <vector>

namespace kv::pack {

struct ManifestEntry {
  std::string key, value;
  int line = 0;
};

struct ManifestSection {
  std::string name;      // as written, e.g. "Setup" or "Language German"
  std::string language;  // for "Language <name>" sections: the name
  int line = 0;
  std::vector<ManifestEntry> entries;
};

struct Manifest {
  std::string path;  // as given
  std::string folder;  // relative paths in the manifest start here
  std::vector<ManifestSection> sections;
};

// Reads and checks the manifest; false with "file:line: reason" in error.
bool ReadManifest(const std::string& path, Manifest& manifest, std::string& error);

// The section of that name (case-insensitive), or nullptr.
const ManifestSection* FindSection(const Manifest& manifest, const std::string& name);
// The entry of key in section (case-insensitive), or nullptr.
const ManifestEntry* FindEntry(const ManifestSection* section, const std::string& key);

// "file:line: " for messages about an entry.
std::string Where(const Manifest& manifest, int line);

// Reads a yes/no value (1/0, yes/no, true/false, on/off); false when it is none of them.
bool ParseBool(const std::string& value, bool& result);

}  // namespace kv::pack
