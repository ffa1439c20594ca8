// kavrin-pack build: manifest -> files and descriptor -> setup (volumes, web stub).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "commands.h"
#include "key_files.h"
#include "manifest.h"
#include "package/execution_level.h"
#include "package/package_writer.h"
#include "package/setup_rules.h"
#include "package/signer_pins.h"
#include "package/token.h"
#include "system/file_rules.h"
#include "system/signature_formats.h"
#include "system/switches.h"
#include "system/text.h"

namespace kv::pack {

namespace fs = std::filesystem;

namespace {

// Names of the primary languages the stub can match a block name against.
const char* const kPrimaryLanguages[] = {
    "AFRIKAANS", "ALBANIAN", "ARABIC", "BASQUE", "BELARUSIAN", "BULGARIAN", "CATALAN", "CHINESE",
    "CROATIAN", "CZECH", "DANISH", "DUTCH", "ENGLISH", "ESTONIAN", "FAEROESE", "FARSI", "FINNISH",
    "FRENCH", "GERMAN", "GREEK", "HEBREW", "HUNGARIAN", "ICELANDIC", "INDONESIAN", "ITALIAN",
    "JAPANESE", "KOREAN", "LATVIAN", "LITHUANIAN", "NORWEGIAN", "POLISH", "PORTUGUESE", "ROMANIAN",
    "RUSSIAN", "SERBIAN", "SLOVAK", "SLOVENIAN", "SPANISH", "SWEDISH", "THAI", "TURKISH",
    "UKRAINIAN", "VIETNAMESE"};

// Compares the name against each primary language name with SameTrimmedText, so the result is true
// on the first match and false after all of them miss.
bool IsMatchableLanguage(const std::string& name) {
  for (const char* known : kPrimaryLanguages) {
    if (SameTrimmedText(name, known)) return true;
  }
  return false;
}

// An empty path and an absolute path come back unchanged; any other path is taken as relative to
// the manifest's folder, so "bin/app.exe" in a manifest in "pkg" becomes "pkg/bin/app.exe".
std::string Resolve(const Manifest& manifest, const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return manifest.folder + "/" + path;
}

// Gives the file's modification time, in local time, packed as a DOS date and time, or 0 when stat
// fails.
std::uint32_t FileDosDate(const fs::path& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return 0;
  std::tm local{};
  localtime_r(&info.st_mtime, &local);
  DateTime dt;
  dt.year = local.tm_year + 1900;
  dt.month = local.tm_mon + 1;
  dt.day = local.tm_mday;
  dt.hour = local.tm_hour;
  dt.minute = local.tm_min;
  dt.second = local.tm_sec;
  // A DOS date holds only the years 1980 to 2107, so a file dated 1975 or 2200 gets 0 instead of a
  // packed value.
  return dt.year < 1980 || dt.year > 2107 ? 0 : PackDosDateTime(dt);
}

// Reads a flag of [Setup] or [Web]; false with an error for a value that is not yes/no.
bool Flag(const Manifest& manifest, const ManifestSection* section, const std::string& key,
          bool& value, std::string& error) {
  // A missing key is not an error: the flag stays false and the call succeeds, so the caller can
  // chain flags with && and stop at the first bad value.
  value = false;
  const ManifestEntry* entry = FindEntry(section, key);
  if (!entry) return true;
  if (!ParseBool(entry->value, value)) {
    error = Where(manifest, entry->line) + key + " must be yes or no (or 1/0), not \"" + entry->value + "\"";
    return false;
  }
  return true;
}

// An absent key gives "", so callers test for emptiness instead of presence.
std::string Value(const ManifestSection* section, const std::string& key) {
  const ManifestEntry* entry = FindEntry(section, key);
  return entry ? entry->value : "";
}

// Checks the name, refuses a second file whose package name matches an earlier one regardless of
// case, checks that the source exists and then appends one PackageFile with its size and DOS date.
bool AddFile(const Manifest& manifest, int line, const std::string& name, const fs::path& source,
             std::vector<PackageFile>& files, std::map<std::string, int>& seen, std::string& error) {
  const std::string problem = PackageNameProblem(name);
  if (!problem.empty()) {
    error = Where(manifest, line) + "\"" + name + "\": " + problem;
    return false;
  }
  const std::string packageName = PackageNameOf(name);
  // Keys of seen are upper-cased package names mapped to the manifest line that added them, so
  // "App.exe" and "APP.EXE" clash and the error can point at both lines.
  const auto known = seen.find(UpperCase(packageName));
  if (known != seen.end()) {
    error = Where(manifest, line) + "two files with the same name \"" + packageName +
            "\" (the other from line " + std::to_string(known->second) + ")";
    return false;
  }
  // The name is recorded before the source is checked; on failure the whole build stops anyway, so
  // the early entry has no effect.
  seen[UpperCase(packageName)] = line;
  std::error_code failed;
  const auto size = fs::file_size(source, failed);
  if (failed || !FileIsThere(source.string())) {
    error = Where(manifest, line) + source.string() + ": no such file";
    return false;
  }
  PackageFile file;
  file.sourcePath = source.string();
  file.name = packageName;
  file.size = size;
  file.dosDate = FileDosDate(source);
  files.push_back(file);
  return true;
}

// Lexical test only: a path equal to root gives "." and counts as inside, while a path on another
// branch starts with ".." and does not.
bool IsInside(const fs::path& path, const fs::path& root) {
  const fs::path relative = path.lexically_relative(root);
  return !relative.empty() && *relative.begin() != "..";
}

// Why a symbolic link below a source folder may not be packed ("" when it may): what it
// points to must exist and stay inside that folder, and a folder link must not hold
// itself (a loop).
std::string LinkProblem(const fs::path& link, const fs::path& root) {
  // weakly_canonical resolves the link, so target is where it really leads; a failed resolution or
  // a target that does not exist is reported as a dangling link.
  std::error_code failed;
  const fs::path target = fs::weakly_canonical(link, failed);
  if (failed || !fs::exists(target, failed)) return "a symbolic link to nothing";
  if (target != root && !IsInside(target, root)) {
    return "a symbolic link to " + target.string() + ", outside the source folder";
  }
  const fs::path holder = fs::weakly_canonical(link.parent_path(), failed);
  // Following a folder link that points at the folder holding it, or at one of that folder's
  // ancestors, would make the recursive walk run forever, so such a link is refused.
  if (fs::is_directory(target, failed) && (holder == target || IsInside(holder, target))) {
    return "a symbolic link to a folder that holds it (a loop)";
  }
  return "";
}

// Each [Files] entry maps a package name (the key) to a source (the value), either a single file
// or a folder packed whole; seen spans all entries, so a name clash across two entries is caught
// too.
bool CollectFiles(const Manifest& manifest, std::vector<PackageFile>& files, std::string& error) {
  const ManifestSection* section = FindSection(manifest, "Files");
  std::map<std::string, int> seen;
  if (!section) return true;
  for (const ManifestEntry& entry : section->entries) {
    const fs::path source = Resolve(manifest, entry.value);
    std::error_code failed;
    // The source is resolved first, but an empty value is rejected before it is used.
    if (entry.value.empty()) {
      error = Where(manifest, entry.line) + "\"" + entry.key + "\" names no source file";
      return false;
    }
    // Anything that is not a folder, including a path that does not exist, goes to AddFile, which
    // reports the missing file.
    if (!fs::is_directory(source, failed)) {
      if (!AddFile(manifest, entry.line, entry.key, source, files, seen, error)) return false;
      continue;
    }
    // A folder: every file below it, under the key as folder name ("\" for the top).
    std::string prefix = PackageNameOf(entry.key);
    while (!prefix.empty() && prefix.back() == '\\') prefix.pop_back();
    // Paths are gathered first and added afterwards, so a bad link anywhere in the tree fails the
    // entry before any of its files are added.
    std::vector<fs::path> found;
    const fs::path root = fs::weakly_canonical(source, failed);
    // Links are followed, each only once it is known to stay inside the folder.
    for (fs::recursive_directory_iterator it(
             source, fs::directory_options::follow_directory_symlink, failed), end;
         !failed && it != end; it.increment(failed)) {
      // A link is checked before it is followed; the same entry is then also added when it is a
      // regular file, since is_regular_file follows the link.
      if (it->is_symlink()) {
        const std::string problem = LinkProblem(it->path(), root);
        if (!problem.empty()) {
          error = Where(manifest, entry.line) + it->path().string() + ": " + problem;
          return false;
        }
      }
      // Only regular files are packed; folders, and links to folders, only lead the walk further.
      if (it->is_regular_file()) found.push_back(it->path());
    }
    // A failure to open or walk the folder ends both the loop and the build with the system's
    // message.
    if (failed) {
      error = Where(manifest, entry.line) + source.string() + ": " + failed.message();
      return false;
    }
    // Sorting gives the files the same order on every run, whatever order the directory walk
    // returned.
    std::sort(found.begin(), found.end());
    for (const fs::path& path : found) {
      // Lexically: a link keeps its own name instead of the name of what it points to.
      const std::string relative = path.lexically_relative(source).generic_string();
      // For the key "docs\" and a file "a/b.txt" below the folder, prefix is "docs" and the name
      // passed on is "docs\a/b.txt"; for the key "\" the prefix is empty and the name is just
      // "a/b.txt".
      const std::string name = prefix.empty() ? relative : prefix + "\\" + relative;
      if (!AddFile(manifest, entry.line, name, path, files, seen, error)) return false;
    }
  }
  return true;
}

// [Setup] ExecutionLevel (requireAdministrator when not given) into the stub's
// manifest. A stub without one is an error only when a level was asked for.
bool SetStubExecutionLevel(const Manifest& manifest, const ManifestSection* setup,
                           const std::string& stubWhere, std::string& stub, std::string& error) {
  // The level defaults to requireAdministrator whenever the entry is absent.
  const ManifestEntry* entry = FindEntry(setup, "ExecutionLevel");
  ExecutionLevel level = ExecutionLevel::RequireAdministrator;
  if (entry && !ParseExecutionLevel(entry->value, level)) {
    error = Where(manifest, entry->line) +
            "ExecutionLevel must be requireAdministrator, highestAvailable or asInvoker";
    return false;
  }
  // When the stub has no application manifest, this is an error only if ExecutionLevel was written
  // in the manifest; with the default level it is left unchanged.
  if (WriteExecutionLevel(stub, level) || !entry) return true;
  error = stubWhere + ": the stub carries no application manifest to set the execution level in";
  return false;
}

// Marks the file named by [Setup] Run as the one to run, storing its run text; the files must
// already be collected, which is why PlanSetup calls this after CollectFiles.
bool ApplyRunEntry(const Manifest& manifest, std::vector<PackageFile>& files, std::string& error) {
  const ManifestEntry* run = FindEntry(FindSection(manifest, "Setup"), "Run");
  if (!run) return true;
  const std::size_t star = run->value.find('*');
  const std::string name = PackageNameOf(run->value.substr(0, star));
  const std::string runText = star == std::string::npos ? "*" : run->value.substr(star);
  // Only the first file whose name matches regardless of case is marked.
  for (PackageFile& file : files) {
    if (UpperCase(file.name) == UpperCase(name)) {
      file.runText = runText;
      return true;
    }
  }
  error = Where(manifest, run->line) + "Run names \"" + name + "\", which is not among the files";
  return false;
}

// Turns every section that carries a language name into one block, keeping its entries in order,
// and hands all the blocks to BuildLanguageTable.
bool BuildLanguages(const Manifest& manifest, std::string& table, std::string& error) {
  std::vector<LanguageBlockText> blocks;
  for (const ManifestSection& section : manifest.sections) {
    if (section.language.empty()) continue;
    // An unknown language name only warns: a setup with a single block still uses it.
    if (!IsMatchableLanguage(section.language)) {
      std::cerr << "warning: " << Where(manifest, section.line) << "language block \""
                << section.language
                << "\" never matches a user's locale: the stub matches primary language names "
                   "such as English, German or Chinese (it takes a lone block whatever its name)\n";
    }
    LanguageBlockText block;
    block.name = section.language;
    for (const ManifestEntry& entry : section.entries) {
      const std::string key = UpperCase(entry.key);
      // CHARSET and FONTSIZE must read as whole numbers, but the entry is stored with its original
      // text, not the parsed number.
      if (key == "CHARSET" || key == "FONTSIZE") {
        std::int64_t number = 0;
        if (!TextToInt64(entry.value, number)) {
          error = Where(manifest, entry.line) + entry.key + " must be a whole number";
          return false;
        }
      }
      block.entries.emplace_back(entry.key, entry.value);
    }
    blocks.push_back(block);
  }
  // BuildLanguageTable's own message is prefixed with the manifest path, since it has no line to
  // point at.
  if (!BuildLanguageTable(blocks, table, error)) {
    error = manifest.path + ": " + error;
    return false;
  }
  return true;
}

// Progress on a terminal only: one line, redrawn.
struct ProgressBar {
  // enabled is false unless stderr is a terminal; lastPercent starts at -1 so the first report
  // always draws.
  bool enabled = false;
  int lastPercent = -1;
};

// Matches WriteProgress::report: context is the ProgressBar set in WriteSetup. A total of 0
// returns early, which also avoids dividing by zero.
void ShowProgress(void* context, std::uint64_t done, std::uint64_t total) {
  auto* bar = static_cast<ProgressBar*>(context);
  if (!bar->enabled || total == 0) return;
  const int percent = static_cast<int>(done * 100 / total);
  // Redrawing only when the whole percent changes keeps output to at most 101 redraws, whatever
  // the number of calls.
  if (percent == bar->lastPercent) return;
  bar->lastPercent = percent;
  // The bar is 40 characters wide: done 3 of total 8 gives 37 percent, so 14 "#" and 26 ".".
  const int filled = percent * 40 / 100;
  std::fprintf(stderr, "\r[%s%s] %3d%% %.1f MiB", std::string(filled, '#').c_str(),
               std::string(40 - filled, '.').c_str(), percent, done / 1048576.0);
  // The closing newline comes only when done reaches total, leaving the finished bar on its own
  // line.
  if (done == total) std::fprintf(stderr, "\n");
  std::fflush(stderr);
}

// ok reflects only whether the file opened; the whole stream is then read into a string.
std::string ReadWholeFile(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// [Setup] Output, resolved against the manifest's folder, wins; otherwise the manifest path with
// its extension replaced, so "pkg/app.ini" gives "pkg/app.exe".
std::string DefaultOutput(const Manifest& manifest) {
  const std::string output = Value(FindSection(manifest, "Setup"), "Output");
  if (!output.empty()) return Resolve(manifest, output);
  return (fs::path(manifest.path).replace_extension(".exe")).string();
}

// Without [Web] StubOutput the web stub goes beside the setup with "-web" before the extension:
// "out/Setup.exe" gives "out/Setup-web.exe".
std::string WebStubPath(const Manifest& manifest, const std::string& output) {
  const std::string named = Value(FindSection(manifest, "Web"), "StubOutput");
  if (!named.empty()) return Resolve(manifest, named);
  fs::path path(output);
  return (path.parent_path() / (path.stem().string() + "-web" + path.extension().string())).string();
}

// A CD setup relaunches itself from the temporary folder, and the copy reads its
// package from OUT.001 on: OUT is then only the starter (the stub and the descriptor
// with the flags, no files) and the volumes are OUT.001, OUT.002, ... A single-volume
// setup with the flag gets the same layout, so that its copy finds OUT.001 too.
bool WriteCdSetup(const PackagePlan& plan, const std::string& output,
                  std::vector<std::string>& written, std::string& error,
                  const WriteProgress* progress) {
  // The volumes are written first, numbered from starter.001; the starter comes after them.
  const std::string starter = VolumeBaseName(output);
  if (!WritePackage(plan, starter + ".001", written, error, progress)) return false;
  // The starter keeps the stub, flags and blocks of the plan but has no files and no volume limit,
  // so it is always a single file.
  PackagePlan starterPlan = plan;
  starterPlan.files.clear();
  starterPlan.volumeSize = 0;
  std::vector<std::string> starterWritten;
  if (!WritePackage(starterPlan, starter, starterWritten, error)) {
    // If the starter cannot be written, the volumes already on disk are removed, so a failed build
    // leaves no partial CD layout.
    for (const std::string& volume : written) std::remove(volume.c_str());
    written.clear();
    return false;
  }
  // The starter is listed first, ahead of its volumes.
  written.insert(written.begin(), starter);
  return true;
}

// A SignerPin value, checked and stored as lower-case fingerprints joined with ",".
bool SignerPins(const Manifest& manifest, const ManifestSection* section, std::string& pins,
                std::string& error) {
  // No SignerPin leaves pins untouched and succeeds; a bad one fails with NormalSignerPins's
  // reason and the entry's line.
  const ManifestEntry* entry = FindEntry(section, "SignerPin");
  if (!entry) return true;
  std::string reason;
  if (!NormalSignerPins(entry->value, pins, reason)) {
    error = Where(manifest, entry->line) + "SignerPin: " + reason +
            " (kavrin-pack pin CERTIFICATE prints one)";
    return false;
  }
  return true;
}

// [Update] InfoKey: a PEM public key file (kavrin-pack keygen); stored as hex X||Y.
bool InfoKeyField(const Manifest& manifest, const ManifestSection* update, std::string& field,
                  std::string& error) {
  // The key file is read from a path resolved against the manifest's folder; only the public point
  // is kept, and it is stored as lower-case hex in the update fields.
  const ManifestEntry* entry = FindEntry(update, "InfoKey");
  if (!entry) return true;
  const std::string path = Resolve(manifest, entry->value);
  std::string text, der, point;
  // A read failure and a missing file give the same message.
  if (!kv::pack::ReadWholeFile(path, text) || !FileIsThere(path)) {
    error = Where(manifest, entry->line) + path + ": no such file";
    return false;
  }
  if (!DerOfPemOrDer(text, "PUBLIC KEY", der) || !EcdsaP256PublicPoint(der, point)) {
    error = Where(manifest, entry->line) + path +
            ": not an ECDSA P-256 public key (PEM \"PUBLIC KEY\", as kavrin-pack keygen writes)";
    return false;
  }
  field = LowerHex(point);
  return true;
}

// The address is trimmed before its prefix is tested, so leading blanks do not hide plain http.
bool IsPlainHttp(const std::string& address) { return StartsWith("http://", Trim(address), true); }

// Plain http without a pin lets anyone on the way swap what runs.
void WarnUnpinnedHttp(const Manifest& manifest, const UpdateFields& update, const WebFields* web) {
  // Both checks only warn: an unpinned http address is still built.
  if (IsPlainHttp(update.infoUrl) && update.signerPins.empty()) {
    std::cerr << "warning: " << manifest.path << ": [Update] InfoUrl is http:// and no SignerPin is "
              << "set: whoever can alter the traffic can have the agent run their program "
              << "(docs/signing.md)\n";
  }
  // web is null when the manifest has no [Web] section, so only the update address is checked
  // then.
  if (web && IsPlainHttp(web->url) && web->signerPins.empty()) {
    std::cerr << "warning: " << manifest.path << ": [Web] Url is http:// and no SignerPin is set: "
              << "whoever can alter the traffic can have the web stub run their program "
              << "(docs/signing.md)\n";
  }
}

}  // namespace

// Reads a positive byte count with an optional K, M or G suffix in either case, in powers of 1024:
// "4M" gives 4 * 1048576 = 4194304.
bool ParseSize(const std::string& text, std::int64_t& bytes) {
  std::string digits = Trim(text);
  std::int64_t unit = 1;
  if (!digits.empty()) {
    const char last = static_cast<char>(std::toupper(static_cast<unsigned char>(digits.back())));
    if (last == 'K') unit = 1024;
    if (last == 'M') unit = 1024 * 1024;
    if (last == 'G') unit = 1024LL * 1024 * 1024;
    // The suffix is dropped before the digit check, so "K" alone leaves no digits and fails, as do
    // signs, blanks inside and spaces before the suffix.
    if (unit != 1) digits.pop_back();
  }
  // More than 12 digits are refused outright.
  if (digits.empty() || digits.size() > 12 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  bytes = std::stoll(digits) * unit;
  // Zero, such as "0K", is rejected, because only a positive size is a volume size.
  return bytes > 0;
}

namespace {

// The manifest's sections a build reads; setup is always there.
struct BuildSections {
  // Never null once BuildCommand has checked it; ReadStub and the Plan steps use its line without
  // a test.
  const ManifestSection* setup;
  // Null when the manifest has no [Update] section.
  const ManifestSection* update;
  // Null when the manifest has no [Web] section; PlanWeb, PlanLayout and BuildCommand branch on
  // that.
  const ManifestSection* web;
};

// The yes/no keys of every section.
struct BuildFlags {
  // Each field stays false unless its key is present and reads yes or 1.
  bool notice = false, bar = false, relaunch = false, log = false, makeAgent = false,
       isAgent = false, foreign = false, noPauses = false;
  // The web and update sections each have their own RequireHttps and FullSpeed, read into separate
  // fields.
  bool confirm = false, always = false, webHttps = false, webFullSpeed = false;
  bool runHidden = false, updateHttps = false, updateFullSpeed = false;
};

// The stub: --stub, [Setup] Stub or the one beside kavrin-pack, read whole, checked for
// the required layout and given the manifest's execution level.
bool ReadStub(const Manifest& manifest, const BuildSections& sections,
              const BuildOptions& options, PackagePlan& plan, std::string& error) {
  // The choice of stub goes in order: --stub, then a non-empty [Setup] Stub, then the default
  // search; stubWhere names the source so errors say where the path came from.
  const ManifestEntry* stubEntry = FindEntry(sections.setup, "Stub");
  std::string stubPath, stubWhere;
  if (!options.stub.empty()) {
    stubPath = options.stub;
    stubWhere = "--stub: ";
  } else if (stubEntry && !stubEntry->value.empty()) {
    stubPath = Resolve(manifest, stubEntry->value);
    stubWhere = Where(manifest, stubEntry->line);
  } else {
    stubPath = FindDefaultStub();
    if (stubPath.empty()) {
      std::string places;
      for (const std::string& place : DefaultStubCandidates()) places += "\n  " + place;
      error = Where(manifest, sections.setup->line) +
              "no stub: name one with [Setup] Stub = <path of KavrinStub.exe> or --stub "
              "(the i686 KavrinStub.exe runs on every Windows; scripts/build puts it in "
              "build/win32/), or place it where kavrin-pack looks:" + places;
      return false;
    }
    stubWhere = "stub beside kavrin-pack: ";
    // Only a stub found by the search is printed, since the user did not name it.
    std::cout << "stub: " << stubPath << "\n";
  }
  bool readOk = false;
  plan.stub = ReadWholeFile(stubPath, readOk);
  // readOk covers a failed open; FileIsThere also rules out a path that opened but is not a file.
  if (!readOk || !FileIsThere(stubPath)) {
    error = stubWhere + stubPath + ": no such file";
    return false;
  }
  if (!IsPEImage(plan.stub)) {
    error = stubWhere + stubPath +
            ": not a stub with the required layout (\"MZ\" at offset 0, \"PE\" at offset 256)";
    return false;
  }
  // The execution level is written into the stub held in memory, after the layout check, so only a
  // stub with the layout is changed.
  return SetStubExecutionLevel(manifest, sections.setup, stubWhere + stubPath, plan.stub, error);
}

// Reads every yes/no key into flags; the && chain stops at the first bad value, whose message is
// then in error.
bool ReadFlags(const Manifest& manifest, const BuildSections& sections, BuildFlags& flags,
               std::string& error) {
  const ManifestSection* setup = sections.setup;
  const ManifestSection* update = sections.update;
  const ManifestSection* web = sections.web;
  return Flag(manifest, setup, "ShowTempNotice", flags.notice, error) &&
         Flag(manifest, setup, "ShowActivityBar", flags.bar, error) &&
         Flag(manifest, setup, "RelaunchFromTemp", flags.relaunch, error) &&
         Flag(manifest, setup, "Log", flags.log, error) &&
         Flag(manifest, setup, "MakeAgent", flags.makeAgent, error) &&
         Flag(manifest, setup, "ForeignEngine", flags.foreign, error) &&
         Flag(manifest, setup, "IsAgent", flags.isAgent, error) &&
         Flag(manifest, setup, "NoPauses", flags.noPauses, error) &&
         Flag(manifest, web, "ConfirmDownload", flags.confirm, error) &&
         Flag(manifest, web, "AlwaysDownload", flags.always, error) &&
         Flag(manifest, update, "RunHidden", flags.runHidden, error) &&
         Flag(manifest, update, "RequireHttps", flags.updateHttps, error) &&
         Flag(manifest, web, "RequireHttps", flags.webHttps, error) &&
         Flag(manifest, update, "FullSpeed", flags.updateFullSpeed, error) &&
         Flag(manifest, web, "FullSpeed", flags.webFullSpeed, error);
}

// The trailer's flags, the compression level, the files and the language table.
bool PlanSetup(const Manifest& manifest, const BuildSections& sections, const BuildFlags& flags,
               PackagePlan& plan, std::string& error) {
  // Only these six flags go into the trailer's bit mask; MakeAgent, IsAgent and ConfirmDownload
  // travel as separate plan fields.
  plan.flags = (flags.notice ? FlagShowTempNotice : 0) | (flags.bar ? FlagShowActivityBar : 0) |
               (flags.relaunch ? FlagRelaunchFromTemp : 0) | (flags.log ? FlagLogFlag : 0) |
               (flags.foreign ? FlagForeignEngine : 0) | (flags.noPauses ? FlagNoPauses : 0);
  plan.makeAgent = flags.makeAgent;
  plan.isAgent = flags.isAgent;
  plan.confirmDownload = flags.confirm;
  // Without a Compression entry, plan.level keeps the value PackagePlan starts with.
  if (const ManifestEntry* level = FindEntry(sections.setup, "Compression")) {
    std::int64_t value = -1;
    if (!TextToInt64(level->value, value) || value < 0 || value > 9) {
      error = Where(manifest, level->line) + "Compression must be a number from 0 to 9";
      return false;
    }
    plan.level = static_cast<int>(value);
  }
  // Order matters: Run can only name a file once CollectFiles has gathered the files.
  if (!CollectFiles(manifest, plan.files, error) || !ApplyRunEntry(manifest, plan.files, error) ||
      !BuildLanguages(manifest, plan.languageTable, error)) {
    return false;
  }
  // An empty file list only warns; the setup is still written.
  if (plan.files.empty()) {
    std::cerr << "warning: " << manifest.path << ": [Files] is empty: the setup runs nothing\n";
  }
  return true;
}

// Fills the update fields even when there is no [Update] section, then builds the update block
// from them in every case.
bool PlanUpdate(const Manifest& manifest, const BuildSections& sections, const BuildFlags& flags,
                PackagePlan& plan, UpdateFields& fields, std::string& error) {
  const ManifestSection* update = sections.update;
  fields.infoUrl = Value(update, "InfoUrl");
  fields.infoFileName = Value(update, "InfoFileName");
  fields.agentName = Value(update, "AgentName");
  const std::string productToken = Value(update, "ProductToken");
  // The product token is kept only in scrambled form, and only when one is given.
  if (!productToken.empty()) fields.scrambledToken = ScrambleToken(productToken);
  fields.runHidden = flags.runHidden;
  fields.requireHttps = flags.updateHttps;
  fields.fullSpeed = flags.updateFullSpeed;
  if (!SignerPins(manifest, update, fields.signerPins, error) ||
      !InfoKeyField(manifest, update, fields.infoKey, error))
    return false;
  // The MakeAgent entry must exist here, since Flag leaves makeAgent false when the key is absent,
  // so its line can be read without a null test.
  if (plan.makeAgent && fields.agentName.empty()) {
    error = Where(manifest, FindEntry(sections.setup, "MakeAgent")->line) +
            "MakeAgent needs [Update] AgentName, the agent's file name";
    return false;
  }
  if (!BuildUpdateBlock(fields, plan.updateBlock)) {
    error = manifest.path + ": [Update] uses every separator character";
    return false;
  }
  return true;
}

// The web block of the full setup (the web stub's adds the full setup's size later).
bool PlanWeb(const Manifest& manifest, const BuildSections& sections, const BuildFlags& flags,
             const std::string& output, PackagePlan& plan, WebFields& fields,
             std::string& error) {
  // Without a [Web] section nothing is set and withWebBlock stays false.
  const ManifestSection* web = sections.web;
  if (!web) return true;
  fields.url = Value(web, "Url");
  fields.fileName = Value(web, "FileName");
  // The file name defaults to the name of the setup's own output file.
  if (fields.fileName.empty()) fields.fileName = fs::path(output).filename().string();
  std::string token = Value(web, "Token");
  if (token.empty()) {
    // Without a Token, a fresh one is made from two random nine-digit numbers, so each build of
    // such a manifest gets a different token.
    token = RandomNumberText(100000000, 999999999) + RandomNumberText(100000000, 999999999);
  }
  fields.scrambledToken = ScrambleToken(token);
  fields.alwaysDownload = flags.always;
  fields.requireHttps = flags.webHttps;
  fields.fullSpeed = flags.webFullSpeed;
  // Pins are checked before the Url, so a bad SignerPin is reported first.
  if (!SignerPins(manifest, web, fields.signerPins, error)) return false;
  if (fields.url.empty()) {
    error = Where(manifest, web->line) + "[Web] needs Url";
    return false;
  }
  if (!BuildWebBlock(fields, plan.webBlock)) {
    error = manifest.path + ": [Web] uses every separator character";
    return false;
  }
  // Set last, only once the block is built.
  plan.withWebBlock = true;
  return true;
}

// One file, volumes of --volume-size, or a CD's starter and volumes.
bool PlanLayout(const Manifest& manifest, const BuildSections& sections, const BuildFlags& flags,
                const BuildOptions& options, PackagePlan& plan, std::string& error) {
  // A volume size is checked only when given; a plan without one keeps volumeSize 0 and is written
  // as one file.
  if (!options.volumeSize.empty()) {
    if (!ParseSize(options.volumeSize, plan.volumeSize)) {
      error = "--volume-size: \"" + options.volumeSize +
              "\" is not a size (bytes, or a number with K, M or G)";
      return false;
    }
    if (sections.web) {
      error = "--volume-size: a setup with a [Web] section must be one file";
      return false;
    }
  }
  plan.signReady = options.signReady;
  // RelaunchFromTemp is true only when its entry exists, so FindEntry cannot return null here.
  if (flags.relaunch && sections.web) {
    error = Where(manifest, FindEntry(sections.setup, "RelaunchFromTemp")->line) +
            "RelaunchFromTemp is for CD setups; a setup with a [Web] section is one file";
    return false;
  }
  // Only a warning: WriteSetup uses the CD layout whenever the flag is set, even for a single
  // volume.
  if (flags.relaunch && plan.volumeSize == 0) {
    std::cerr << "warning: RelaunchFromTemp without --volume-size: the CD layout is written "
                 "all the same (the starter OUT and one volume OUT.001)\n";
  }
  return true;
}

// Writes the setup (a CD's layout when it relaunches from the temporary folder) and
// lists what was written.
bool WriteSetup(const PackagePlan& plan, const std::string& output, bool cdLayout,
                std::string& error) {
  // The bar draws only when stderr is a terminal; piped output gets no redraw lines.
  ProgressBar progressBar;
  progressBar.enabled = isatty(fileno(stderr)) != 0;
  WriteProgress progress;
  progress.context = &progressBar;
  progress.report = ShowProgress;
  std::vector<std::string> volumes;
  // cdLayout comes from RelaunchFromTemp: the starter plus numbered volumes instead of one file or
  // plain volumes.
  const bool written = cdLayout ? WriteCdSetup(plan, output, volumes, error, &progress)
                                : WritePackage(plan, output, volumes, error, &progress);
  if (!written) return false;
  for (const std::string& volume : volumes) {
    std::cout << "wrote " << volume << " (" << fs::file_size(volume) << " bytes)\n";
  }
  std::cout << plan.files.size() << " files in " << volumes.size()
            << (volumes.size() == 1 ? " volume" : " volumes") << "\n";
  return true;
}

// The web stub: descriptor only, the same web token, the full setup's size. It keeps
// MakeAgent: a web stub builds the agent from itself before downloading. Without it
// the full setup is removed again.
bool WriteWebStub(const Manifest& manifest, const PackagePlan& plan, WebFields fields,
                  const std::string& output, std::string& error) {
  // Copies the plan without files or volume limit and marks it as a web stub, keeping the stub,
  // flags and blocks.
  PackagePlan stubPlan = plan;
  stubPlan.files.clear();
  stubPlan.volumeSize = 0;
  stubPlan.webStub = true;
  // fields is a copy, so the full setup's size goes only into the web stub's block; the setup must
  // already be written for its size to be read.
  fields.fileSize = std::to_string(fs::file_size(output));
  BuildWebBlock(fields, stubPlan.webBlock);
  const std::string stubOutput = WebStubPath(manifest, output);
  // Compared regardless of case; a match only warns.
  if (UpperCase(fs::path(stubOutput).filename().string()) == UpperCase(fields.fileName)) {
    std::cerr << "warning: the web stub " << stubOutput << " has the setup's name \""
              << fields.fileName << "\" ([Web] FileName): published under it, the web "
                 "stub finds itself beside it and always downloads\n";
  }
  std::vector<std::string> written;
  if (!WritePackage(stubPlan, stubOutput, written, error)) {
    // On failure the full setup is removed as well; a setup with [Web] is always one file
    // (PlanLayout refuses volumes and the CD layout for it), so output is all there is to remove.
    std::remove(output.c_str());
    return false;
  }
  std::cout << "wrote " << stubOutput << " (web stub, " << fs::file_size(stubOutput)
            << " bytes)\n";
  return true;
}

}  // namespace

// Runs the build in a fixed order: read the manifest and stub, read flags, plan files, update, web
// and layout, warn, write the setup, then write the web stub from the written setup's size; every
// failure prints "error: " and returns 1.
int BuildCommand(const BuildOptions& options) {
  auto fail = [](const std::string& message) {
    std::cerr << "error: " << message << "\n";
    return 1;
  };
  Manifest manifest;
  std::string error;
  if (!ReadManifest(options.manifest, manifest, error)) return fail(error);
  const BuildSections sections{FindSection(manifest, "Setup"), FindSection(manifest, "Update"),
                               FindSection(manifest, "Web")};
  // The later steps read the [Setup] section's line without a null test, so a manifest without it
  // stops here.
  if (!sections.setup) return fail(manifest.path + ": the manifest has no [Setup] section");

  const std::string output = options.output.empty() ? DefaultOutput(manifest) : options.output;
  PackagePlan plan;
  BuildFlags flags;
  UpdateFields update;
  WebFields web;
  // The order is required: PlanSetup sets plan.makeAgent, which PlanUpdate checks, and the first
  // failing step's message ends the build before anything is written.
  if (!ReadStub(manifest, sections, options, plan, error) ||
      !ReadFlags(manifest, sections, flags, error) ||
      !PlanSetup(manifest, sections, flags, plan, error) ||
      !PlanUpdate(manifest, sections, flags, plan, update, error) ||
      !PlanWeb(manifest, sections, flags, output, plan, web, error) ||
      !PlanLayout(manifest, sections, flags, options, plan, error)) {
    return fail(error);
  }
  // Given the web fields only when a [Web] section exists, so unset fields never warn.
  WarnUnpinnedHttp(manifest, update, sections.web ? &web : nullptr);
  if (!WriteSetup(plan, output, flags.relaunch, error)) return fail(error);
  // The web stub comes after the full setup because it embeds that setup's size.
  if (sections.web && !WriteWebStub(manifest, plan, web, output, error)) return fail(error);
  return 0;
}

}  // namespace kv::pack
