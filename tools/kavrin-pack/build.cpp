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

bool IsMatchableLanguage(const std::string& name) {
  for (const char* known : kPrimaryLanguages) {
    if (SameTrimmedText(name, known)) return true;
  }
  return false;
}

std::string Resolve(const Manifest& manifest, const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return manifest.folder + "/" + path;
}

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
  return dt.year < 1980 || dt.year > 2107 ? 0 : PackDosDateTime(dt);
}

// Reads a flag of [Setup] or [Web]; false with an error for a value that is not yes/no.
bool Flag(const Manifest& manifest, const ManifestSection* section, const std::string& key,
          bool& value, std::string& error) {
  value = false;
  const ManifestEntry* entry = FindEntry(section, key);
  if (!entry) return true;
  if (!ParseBool(entry->value, value)) {
    error = Where(manifest, entry->line) + key + " must be yes or no (or 1/0), not \"" + entry->value + "\"";
    return false;
  }
  return true;
}

std::string Value(const ManifestSection* section, const std::string& key) {
  const ManifestEntry* entry = FindEntry(section, key);
  return entry ? entry->value : "";
}

bool AddFile(const Manifest& manifest, int line, const std::string& name, const fs::path& source,
             std::vector<PackageFile>& files, std::map<std::string, int>& seen, std::string& error) {
  const std::string problem = PackageNameProblem(name);
  if (!problem.empty()) {
    error = Where(manifest, line) + "\"" + name + "\": " + problem;
    return false;
  }
  const std::string packageName = PackageNameOf(name);
  const auto known = seen.find(UpperCase(packageName));
  if (known != seen.end()) {
    error = Where(manifest, line) + "two files with the same name \"" + packageName +
            "\" (the other from line " + std::to_string(known->second) + ")";
    return false;
  }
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

bool IsInside(const fs::path& path, const fs::path& root) {
  const fs::path relative = path.lexically_relative(root);
  return !relative.empty() && *relative.begin() != "..";
}

// Why a symbolic link below a source folder may not be packed ("" when it may): what it
// points to must exist and stay inside that folder, and a folder link must not hold
// itself (a loop).
std::string LinkProblem(const fs::path& link, const fs::path& root) {
  std::error_code failed;
  const fs::path target = fs::weakly_canonical(link, failed);
  if (failed || !fs::exists(target, failed)) return "a symbolic link to nothing";
  if (target != root && !IsInside(target, root)) {
    return "a symbolic link to " + target.string() + ", outside the source folder";
  }
  const fs::path holder = fs::weakly_canonical(link.parent_path(), failed);
  if (fs::is_directory(target, failed) && (holder == target || IsInside(holder, target))) {
    return "a symbolic link to a folder that holds it (a loop)";
  }
  return "";
}

bool CollectFiles(const Manifest& manifest, std::vector<PackageFile>& files, std::string& error) {
  const ManifestSection* section = FindSection(manifest, "Files");
  std::map<std::string, int> seen;
  if (!section) return true;
  for (const ManifestEntry& entry : section->entries) {
    const fs::path source = Resolve(manifest, entry.value);
    std::error_code failed;
    if (entry.value.empty()) {
      error = Where(manifest, entry.line) + "\"" + entry.key + "\" names no source file";
      return false;
    }
    if (!fs::is_directory(source, failed)) {
      if (!AddFile(manifest, entry.line, entry.key, source, files, seen, error)) return false;
      continue;
    }
    // A folder: every file below it, under the key as folder name ("\" for the top).
    std::string prefix = PackageNameOf(entry.key);
    while (!prefix.empty() && prefix.back() == '\\') prefix.pop_back();
    std::vector<fs::path> found;
    const fs::path root = fs::weakly_canonical(source, failed);
    // Links are followed, each only once it is known to stay inside the folder.
    for (fs::recursive_directory_iterator it(
             source, fs::directory_options::follow_directory_symlink, failed), end;
         !failed && it != end; it.increment(failed)) {
      if (it->is_symlink()) {
        const std::string problem = LinkProblem(it->path(), root);
        if (!problem.empty()) {
          error = Where(manifest, entry.line) + it->path().string() + ": " + problem;
          return false;
        }
      }
      if (it->is_regular_file()) found.push_back(it->path());
    }
    if (failed) {
      error = Where(manifest, entry.line) + source.string() + ": " + failed.message();
      return false;
    }
    std::sort(found.begin(), found.end());
    for (const fs::path& path : found) {
      // Lexically: a link keeps its own name instead of the name of what it points to.
      const std::string relative = path.lexically_relative(source).generic_string();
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
  const ManifestEntry* entry = FindEntry(setup, "ExecutionLevel");
  ExecutionLevel level = ExecutionLevel::RequireAdministrator;
  if (entry && !ParseExecutionLevel(entry->value, level)) {
    error = Where(manifest, entry->line) +
            "ExecutionLevel must be requireAdministrator, highestAvailable or asInvoker";
    return false;
  }
  if (WriteExecutionLevel(stub, level) || !entry) return true;
  error = stubWhere + ": the stub carries no application manifest to set the execution level in";
  return false;
}

bool ApplyRunEntry(const Manifest& manifest, std::vector<PackageFile>& files, std::string& error) {
  const ManifestEntry* run = FindEntry(FindSection(manifest, "Setup"), "Run");
  if (!run) return true;
  const std::size_t star = run->value.find('*');
  const std::string name = PackageNameOf(run->value.substr(0, star));
  const std::string runText = star == std::string::npos ? "*" : run->value.substr(star);
  for (PackageFile& file : files) {
    if (UpperCase(file.name) == UpperCase(name)) {
      file.runText = runText;
      return true;
    }
  }
  error = Where(manifest, run->line) + "Run names \"" + name + "\", which is not among the files";
  return false;
}

bool BuildLanguages(const Manifest& manifest, std::string& table, std::string& error) {
  std::vector<LanguageBlockText> blocks;
  for (const ManifestSection& section : manifest.sections) {
    if (section.language.empty()) continue;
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
  if (!BuildLanguageTable(blocks, table, error)) {
    error = manifest.path + ": " + error;
    return false;
  }
  return true;
}

// Progress on a terminal only: one line, redrawn.
struct ProgressBar {
  bool enabled = false;
  int lastPercent = -1;
};

void ShowProgress(void* context, std::uint64_t done, std::uint64_t total) {
  auto* bar = static_cast<ProgressBar*>(context);
  if (!bar->enabled || total == 0) return;
  const int percent = static_cast<int>(done * 100 / total);
  if (percent == bar->lastPercent) return;
  bar->lastPercent = percent;
  const int filled = percent * 40 / 100;
  std::fprintf(stderr, "\r[%s%s] %3d%% %.1f MiB", std::string(filled, '#').c_str(),
               std::string(40 - filled, '.').c_str(), percent, done / 1048576.0);
  if (done == total) std::fprintf(stderr, "\n");
  std::fflush(stderr);
}

std::string ReadWholeFile(const std::string& path, bool& ok) {
  std::ifstream in(path, std::ios::binary);
  ok = static_cast<bool>(in);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string DefaultOutput(const Manifest& manifest) {
  const std::string output = Value(FindSection(manifest, "Setup"), "Output");
  if (!output.empty()) return Resolve(manifest, output);
  return (fs::path(manifest.path).replace_extension(".exe")).string();
}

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
  const std::string starter = VolumeBaseName(output);
  if (!WritePackage(plan, starter + ".001", written, error, progress)) return false;
  PackagePlan starterPlan = plan;
  starterPlan.files.clear();
  starterPlan.volumeSize = 0;
  std::vector<std::string> starterWritten;
  if (!WritePackage(starterPlan, starter, starterWritten, error)) {
    for (const std::string& volume : written) std::remove(volume.c_str());
    written.clear();
    return false;
  }
  written.insert(written.begin(), starter);
  return true;
}

// A SignerPin value, checked and stored as lower-case fingerprints joined with ",".
bool SignerPins(const Manifest& manifest, const ManifestSection* section, std::string& pins,
                std::string& error) {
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
  const ManifestEntry* entry = FindEntry(update, "InfoKey");
  if (!entry) return true;
  const std::string path = Resolve(manifest, entry->value);
  std::string text, der, point;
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

bool IsPlainHttp(const std::string& address) { return StartsWith("http://", Trim(address), true); }

// Plain http without a pin lets anyone on the way swap what runs.
void WarnUnpinnedHttp(const Manifest& manifest, const UpdateFields& update, const WebFields* web) {
  if (IsPlainHttp(update.infoUrl) && update.signerPins.empty()) {
    std::cerr << "warning: " << manifest.path << ": [Update] InfoUrl is http:// and no SignerPin is "
              << "set: whoever can alter the traffic can have the agent run their program "
              << "(docs/signing.md)\n";
  }
  if (web && IsPlainHttp(web->url) && web->signerPins.empty()) {
    std::cerr << "warning: " << manifest.path << ": [Web] Url is http:// and no SignerPin is set: "
              << "whoever can alter the traffic can have the web stub run their program "
              << "(docs/signing.md)\n";
  }
}

}  // namespace

bool ParseSize(const std::string& text, std::int64_t& bytes) {
  std::string digits = Trim(text);
  std::int64_t unit = 1;
  if (!digits.empty()) {
    const char last = static_cast<char>(std::toupper(static_cast<unsigned char>(digits.back())));
    if (last == 'K') unit = 1024;
    if (last == 'M') unit = 1024 * 1024;
    if (last == 'G') unit = 1024LL * 1024 * 1024;
    if (unit != 1) digits.pop_back();
  }
  if (digits.empty() || digits.size() > 12 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  bytes = std::stoll(digits) * unit;
  return bytes > 0;
}

int BuildCommand(const BuildOptions& options) {
  auto fail = [](const std::string& message) {
    std::cerr << "error: " << message << "\n";
    return 1;
  };
  Manifest manifest;
  std::string error;
  if (!ReadManifest(options.manifest, manifest, error)) return fail(error);
  const ManifestSection* setup = FindSection(manifest, "Setup");
  const ManifestSection* update = FindSection(manifest, "Update");
  const ManifestSection* web = FindSection(manifest, "Web");
  if (!setup) return fail(manifest.path + ": the manifest has no [Setup] section");

  PackagePlan plan;
  const ManifestEntry* stubEntry = FindEntry(setup, "Stub");
  const bool stubNamed = stubEntry && !stubEntry->value.empty();
  std::string stubPath, stubWhere;
  if (!options.stub.empty()) {
    stubPath = options.stub;
    stubWhere = "--stub: ";
  } else if (stubNamed) {
    stubPath = Resolve(manifest, stubEntry->value);
    stubWhere = Where(manifest, stubEntry->line);
  } else {
    stubPath = FindDefaultStub();
    if (stubPath.empty()) {
      std::string places;
      for (const std::string& place : DefaultStubCandidates()) places += "\n  " + place;
      return fail(Where(manifest, setup->line) +
                  "no stub: name one with [Setup] Stub = <path of KavrinStub.exe> or --stub "
                  "(the i686 KavrinStub.exe runs on every Windows; scripts/build puts it in "
                  "build/win32/), or place it where kavrin-pack looks:" + places);
    }
    stubWhere = "stub beside kavrin-pack: ";
    std::cout << "stub: " << stubPath << "\n";
  }
  bool readOk = false;
  plan.stub = ReadWholeFile(stubPath, readOk);
  if (!readOk || !FileIsThere(stubPath)) {
    return fail(stubWhere + stubPath + ": no such file");
  }
  if (!IsPEImage(plan.stub)) {
    return fail(stubWhere + stubPath +
                ": not a stub with the required layout (\"MZ\" at offset 0, \"PE\" at offset 256)");
  }
  if (!SetStubExecutionLevel(manifest, setup, stubWhere + stubPath, plan.stub, error)) {
    return fail(error);
  }
  bool notice, bar, relaunch, log, makeAgent, isAgent, confirm, always, runHidden, foreign,
      updateHttps, webHttps;
  bool noPauses, updateFullSpeed, webFullSpeed;
  if (!Flag(manifest, setup, "ShowTempNotice", notice, error) ||
      !Flag(manifest, setup, "ShowActivityBar", bar, error) ||
      !Flag(manifest, setup, "RelaunchFromTemp", relaunch, error) ||
      !Flag(manifest, setup, "Log", log, error) || !Flag(manifest, setup, "MakeAgent", makeAgent, error) ||
      !Flag(manifest, setup, "ForeignEngine", foreign, error) ||
      !Flag(manifest, setup, "IsAgent", isAgent, error) ||
      !Flag(manifest, setup, "NoPauses", noPauses, error) ||
      !Flag(manifest, web, "ConfirmDownload", confirm, error) ||
      !Flag(manifest, web, "AlwaysDownload", always, error) ||
      !Flag(manifest, update, "RunHidden", runHidden, error) ||
      !Flag(manifest, update, "RequireHttps", updateHttps, error) ||
      !Flag(manifest, web, "RequireHttps", webHttps, error) ||
      !Flag(manifest, update, "FullSpeed", updateFullSpeed, error) ||
      !Flag(manifest, web, "FullSpeed", webFullSpeed, error)) {
    return fail(error);
  }
  plan.flags = (notice ? FlagShowTempNotice : 0) | (bar ? FlagShowActivityBar : 0) |
               (relaunch ? FlagRelaunchFromTemp : 0) | (log ? FlagLogFlag : 0) |
               (foreign ? FlagForeignEngine : 0) | (noPauses ? FlagNoPauses : 0);
  plan.makeAgent = makeAgent;
  plan.isAgent = isAgent;
  plan.confirmDownload = confirm;
  if (const ManifestEntry* level = FindEntry(setup, "Compression")) {
    std::int64_t value = -1;
    if (!TextToInt64(level->value, value) || value < 0 || value > 9) {
      return fail(Where(manifest, level->line) + "Compression must be a number from 0 to 9");
    }
    plan.level = static_cast<int>(value);
  }

  if (!CollectFiles(manifest, plan.files, error) || !ApplyRunEntry(manifest, plan.files, error) ||
      !BuildLanguages(manifest, plan.languageTable, error)) {
    return fail(error);
  }
  if (plan.files.empty()) {
    std::cerr << "warning: " << manifest.path << ": [Files] is empty: the setup runs nothing\n";
  }

  UpdateFields updateFields;
  updateFields.infoUrl = Value(update, "InfoUrl");
  updateFields.infoFileName = Value(update, "InfoFileName");
  updateFields.agentName = Value(update, "AgentName");
  const std::string productToken = Value(update, "ProductToken");
  if (!productToken.empty()) updateFields.scrambledToken = ScrambleToken(productToken);
  updateFields.runHidden = runHidden;
  updateFields.requireHttps = updateHttps;
  if (!SignerPins(manifest, update, updateFields.signerPins, error) ||
      !InfoKeyField(manifest, update, updateFields.infoKey, error))
    return fail(error);
  updateFields.fullSpeed = updateFullSpeed;
  if (plan.makeAgent && updateFields.agentName.empty()) {
    return fail(Where(manifest, FindEntry(setup, "MakeAgent")->line) +
                "MakeAgent needs [Update] AgentName, the agent's file name");
  }
  if (!BuildUpdateBlock(updateFields, plan.updateBlock)) {
    return fail(manifest.path + ": [Update] uses every separator character");
  }

  const std::string output = options.output.empty() ? DefaultOutput(manifest) : options.output;
  WebFields webFields;
  if (web) {
    webFields.url = Value(web, "Url");
    webFields.fileName = Value(web, "FileName");
    if (webFields.fileName.empty()) webFields.fileName = fs::path(output).filename().string();
    std::string token = Value(web, "Token");
    if (token.empty()) {
      token = RandomNumberText(100000000, 999999999) + RandomNumberText(100000000, 999999999);
    }
    webFields.scrambledToken = ScrambleToken(token);
    webFields.alwaysDownload = always;
    webFields.requireHttps = webHttps;
    if (!SignerPins(manifest, web, webFields.signerPins, error)) return fail(error);
    webFields.fullSpeed = webFullSpeed;
    if (webFields.url.empty()) return fail(Where(manifest, web->line) + "[Web] needs Url");
    if (!BuildWebBlock(webFields, plan.webBlock)) {
      return fail(manifest.path + ": [Web] uses every separator character");
    }
    plan.withWebBlock = true;
  }
  if (!options.volumeSize.empty()) {
    if (!ParseSize(options.volumeSize, plan.volumeSize)) {
      return fail("--volume-size: \"" + options.volumeSize + "\" is not a size (bytes, or a number with K, M or G)");
    }
    if (web) return fail("--volume-size: a setup with a [Web] section must be one file");
  }
  plan.signReady = options.signReady;
  if (relaunch && web) {
    return fail(Where(manifest, FindEntry(setup, "RelaunchFromTemp")->line) +
                "RelaunchFromTemp is for CD setups; a setup with a [Web] section is one file");
  }
  if (relaunch && plan.volumeSize == 0) {
    std::cerr << "warning: RelaunchFromTemp without --volume-size: the CD layout is written "
                 "all the same (the starter OUT and one volume OUT.001)\n";
  }
  WarnUnpinnedHttp(manifest, updateFields, web ? &webFields : nullptr);

  ProgressBar progressBar;
  progressBar.enabled = isatty(fileno(stderr)) != 0;
  WriteProgress progress;
  progress.context = &progressBar;
  progress.report = ShowProgress;
  std::vector<std::string> volumes;
  const bool written = relaunch ? WriteCdSetup(plan, output, volumes, error, &progress)
                                : WritePackage(plan, output, volumes, error, &progress);
  if (!written) return fail(error);
  for (const std::string& volume : volumes) {
    std::cout << "wrote " << volume << " (" << fs::file_size(volume) << " bytes)\n";
  }
  std::cout << plan.files.size() << " files in " << volumes.size() << (volumes.size() == 1 ? " volume" : " volumes")
            << "\n";

  if (web) {
    // The web stub: descriptor only, the same web token, the full setup's size. It
    // keeps MakeAgent: a web stub builds the agent from itself before downloading.
    PackagePlan stubPlan = plan;
    stubPlan.files.clear();
    stubPlan.volumeSize = 0;
    stubPlan.webStub = true;
    webFields.fileSize = std::to_string(fs::file_size(output));
    BuildWebBlock(webFields, stubPlan.webBlock);
    const std::string stubOutput = WebStubPath(manifest, output);
    if (UpperCase(fs::path(stubOutput).filename().string()) == UpperCase(webFields.fileName)) {
      std::cerr << "warning: the web stub " << stubOutput << " has the setup's name \""
                << webFields.fileName << "\" ([Web] FileName): published under it, the web "
                   "stub finds itself beside it and always downloads\n";
    }
    std::vector<std::string> written;
    if (!WritePackage(stubPlan, stubOutput, written, error)) {
      std::remove(output.c_str());
      return fail(error);
    }
    std::cout << "wrote " << stubOutput << " (web stub, " << fs::file_size(stubOutput) << " bytes)\n";
  }
  return 0;
}

}  // namespace kv::pack
