// Manifest reading: lines, sections, keys; the checks that need no other file.
#include "manifest.h"

#include <fstream>
#include <map>
#include <set>

#include "system/text.h"

namespace kv::pack {

namespace {

using kv::Trim;
using kv::UpperCase;

// Holds the allowed keys of each section, in upper case. Membership in this map also decides which
// section names are known. [Files] is not in it, so it is accepted separately and takes any key.
// The map is built once, on the first call.
const std::map<std::string, std::set<std::string>>& KnownKeys() {
  static const std::map<std::string, std::set<std::string>> keys = {
      {"SETUP", {"STUB", "OUTPUT", "RUN", "SHOWTEMPNOTICE", "SHOWACTIVITYBAR", "RELAUNCHFROMTEMP", "FOREIGNENGINE",
                 "LOG", "MAKEAGENT", "ISAGENT", "COMPRESSION", "EXECUTIONLEVEL",
                 "NOPAUSES"}},
      {"UPDATE", {"INFOURL", "INFOFILENAME", "AGENTNAME", "PRODUCTTOKEN", "RUNHIDDEN", "SIGNERPIN",
                  "INFOKEY", "REQUIREHTTPS", "FULLSPEED"}},
      {"WEB", {"URL", "FILENAME", "ALWAYSDOWNLOAD", "TOKEN", "CONFIRMDOWNLOAD", "STUBOUTPUT",
               "SIGNERPIN", "REQUIREHTTPS", "FULLSPEED"}},
      {"LANGUAGE", {"S0", "S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8", "S10", "S11", "S12",
                    "BTNTEXT", "ERROR", "ATTENTION", "CONFIRM", "CHARSET", "FONTSIZE", "FONTNAME",
                    "BADSIGNATURE"}},
  };
  return keys;
}

// A value in double quotes keeps its inner spaces; the quotes go.
std::string CleanValue(const std::string& raw) {
  // Trims first and then drops one pair of quotes only when both ends are quotes. For example `
  // "a b "  ` becomes `a b `, while a lone `"` of size 1 is kept.
  const std::string value = Trim(raw);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

std::string FolderOf(const std::string& path) {
  // Only '/' counts as a separator. "dir/m.ini" gives "dir", "/m.ini" gives "/" (a cut at 0 keeps
  // the root), and "m.ini" gives ".".
  const std::size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? "." : path.substr(0, cut == 0 ? 1 : cut);
}

}  // namespace

std::string Where(const Manifest& manifest, int line) {
  return manifest.path + ":" + std::to_string(line) + ": ";
}

bool ParseBool(const std::string& value, bool& result) {
  // Case and surrounding spaces are ignored. When false is returned, result is left untouched.
  const std::string v = UpperCase(Trim(value));
  if (v == "1" || v == "YES" || v == "TRUE" || v == "ON") {
    result = true;
    return true;
  }
  if (v == "0" || v == "NO" || v == "FALSE" || v == "OFF") {
    result = false;
    return true;
  }
  return false;
}

bool ReadManifest(const std::string& path, Manifest& manifest, std::string& error) {
  // Resets first, so a reused Manifest carries nothing over, even when the open fails.
  manifest = Manifest();
  manifest.path = path;
  manifest.folder = FolderOf(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot read the manifest";
    return false;
  }
  std::string text;
  int number = 0;
  std::set<std::string> seenSections;
  while (std::getline(in, text)) {
    ++number;
    // Only the first line is checked for these three leading bytes.
    if (number == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    // Drops a trailing CR so that CRLF files read like LF files.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.find('\0') != std::string::npos) {
      error = Where(manifest, number) + "the line holds a byte 0";
      return false;
    }
    const std::string line = Trim(text);
    // ';' and '#' start a comment only at the start of the trimmed line. Text after a value stays
    // part of the value.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      if (line.back() != ']') {
        error = Where(manifest, number) + "a section header must end with \"]\"";
        return false;
      }
      ManifestSection section;
      section.name = Trim(line.substr(1, line.size() - 2));
      section.line = number;
      std::string kind = UpperCase(section.name);
      // Accepts both "Language German" and "Language:German". The language keeps its original case
      // because it is cut from section.name after the 9-character prefix.
      if (kind.compare(0, 9, "LANGUAGE ") == 0 || kind.compare(0, 9, "LANGUAGE:") == 0) {
        section.language = Trim(section.name.substr(9));
        kind = "LANGUAGE";
        if (section.language.empty()) {
          error = Where(manifest, number) + "a language section needs a name: [Language English]";
          return false;
        }
      }
      // A section name is known when it is FILES or a key of KnownKeys().
      if (kind != "FILES" && !KnownKeys().count(kind)) {
        error = Where(manifest, number) + "unknown section [" + section.name +
                "] (known: [Setup], [Files], [Update], [Web], [Language <name>])";
        return false;
      }
      // Language sections are told apart by upper-cased language. [Language English] and [Language
      // German] may coexist, but [Language English] and [language:ENGLISH] clash.
      const std::string id = kind == "LANGUAGE" ? "LANGUAGE " + UpperCase(section.language) : kind;
      if (!seenSections.insert(id).second) {
        error = Where(manifest, number) + "section [" + section.name + "] appears twice";
        return false;
      }
      manifest.sections.push_back(section);
      continue;
    }
    // Rejects a key line that comes before any header line.
    if (manifest.sections.empty()) {
      error = Where(manifest, number) + "a key before the first section";
      return false;
    }
    // Splits at the first '=', so a value may itself contain '='.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
      error = Where(manifest, number) + "expected key = value";
      return false;
    }
    ManifestSection& section = manifest.sections.back();
    ManifestEntry entry;
    entry.key = Trim(line.substr(0, equals));
    entry.value = CleanValue(line.substr(equals + 1));
    entry.line = number;
    if (entry.key.empty()) {
      error = Where(manifest, number) + "empty key";
      return false;
    }
    // Language sections map back to the "LANGUAGE" key set, whatever their written name.
    const std::string kind = section.language.empty() ? UpperCase(section.name) : "LANGUAGE";
    if (kind != "FILES") {
      // at() finds the kind here, because the header passed the same check when its section was
      // opened.
      const auto& known = KnownKeys().at(kind);
      if (!known.count(UpperCase(entry.key))) {
        error = Where(manifest, number) + "unknown key \"" + entry.key + "\" in [" + section.name + "]";
        return false;
      }
      // The duplicate test is case-insensitive through FindEntry. Only non-[Files] sections get
      // it, so [Files] may repeat keys.
      if (FindEntry(&section, entry.key)) {
        error = Where(manifest, number) + "key \"" + entry.key + "\" appears twice in [" +
                section.name + "]";
        return false;
      }
    }
    section.entries.push_back(entry);
  }
  return true;
}

// Scans linearly and returns the first section whose name matches, ignoring case.
const ManifestSection* FindSection(const Manifest& manifest, const std::string& name) {
  for (const ManifestSection& section : manifest.sections) {
    if (UpperCase(section.name) == UpperCase(name)) return &section;
  }
  return nullptr;
}

const ManifestEntry* FindEntry(const ManifestSection* section, const std::string& key) {
  // Accepts a null section and returns nullptr, so a FindSection result can be passed straight in.
  if (!section) return nullptr;
  for (const ManifestEntry& entry : section->entries) {
    if (UpperCase(entry.key) == UpperCase(key)) return &entry;
  }
  return nullptr;
}

}  // namespace kv::pack
