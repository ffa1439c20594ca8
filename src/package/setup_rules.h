// The decisions of the setup run that need no system: which block names stay inside
// the destination folder, the engine's command line from the run entry, switch
// removal, volume names, the temporary-space question and the disk report texts.
// No state. Used by the extraction, the setup run and disk spanning (*_win.cpp).
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace kv {

// ---- Block names ----------------------------------------------------------
// True when a block's file name would land outside the destination folder: empty,
// absolute or UNC ("\..."), a drive letter or ":" stream, or a part made of dots
// and blanks only ("..", "...", ". ."; the system strips trailing dots and blanks).
// Slashes count as backslashes.
bool BlockNameEscapes(const std::string& name);
// The name with slashes turned into backslashes.
std::string NormalBlockName(const std::string& name);
// The folders a name needs inside the destination, outermost first
// ("a\b\c.txt" -> "a", "a\b").
std::vector<std::string> BlockNameFolders(const std::string& name);

// ---- The engine's command line --------------------------------------------
// "_" and the thread id: names the success atom and the dialog class of one run.
std::string ThreadToken(std::uint32_t threadId);
extern const char SuccessAtomName[];   // "NnutFaodlfEkdoFrtleMlOtcnho"
extern const char DialogClassName[];   // ".SDialog_Class_Name."

struct EngineCall {
  std::string engineName;  // the run entry before its first "*", trimmed
  std::string parameters;  // the caller's extra parameters, then the text after "*"
};
EngineCall SplitRunEntry(const std::string& runEntry, const std::string& extraParameters);
// Whether the run entry's engine name is one of the files an extraction wrote
// (namesWritten: their block names, upper-cased) and stays inside the folder; a
// run entry made of a whole header, or naming anything else, is refused.
bool RunEntryIsExtracted(const std::string& runEntry,
                         const std::set<std::string>& namesWritten);

// Where the stub's own switches go on the engine's command line.
enum class EngineKind {
  Own,      // after the parameters: our own engine reads them anywhere
  Foreign,  // right after the engine's path: an installer made by another tool may take
            // everything after its last switch as that switch's value (a folder in "/D=")
};

// Everything the engine is started with: the quoted engine path in destFolder, the
// parameters, " /TH_ID=" and the token, " /OriginExe=" with exePath unless the
// parameters carry one, " /AutoUpdateProg" for an agent; the span switches removed.
// For a foreign engine the stub's switches come first and the run entry's text last,
// exactly as written.
std::string EngineCommandLine(const std::string& destFolder, const std::string& runEntry,
                              const std::string& extraParameters, const std::string& threadToken,
                              const std::string& exePath, bool autoUpdateProg,
                              EngineKind kind = EngineKind::Own);

// Deletes name (case-sensitive, first occurrence) and what follows it up to the next
// "/" (which stays) or the end.
std::string RemoveSwitch(const std::string& commandLine, const std::string& name);

// ---- Volumes ----------------------------------------------------------------
// The first volume's path without a final ".001" (only when that is its first ".001").
std::string VolumeBaseName(const std::string& firstVolume);
// base, ".", number with at least three digits: Setup.exe.002, Setup.exe.1000.
std::string VolumePath(const std::string& baseName, int number);
// The prompt with every "<DISK_NUM>" replaced by the number without leading zeros.
std::string DiskPromptText(const std::string& prompt, int number);
// The agent is built only from a package named *.exe or *.exe.001 (case ignored).
bool PackageMayBuildAgent(const std::string& packagePath);
// Parameters of the copy a CD setup starts from the temporary folder.
std::string SpanRelaunchParameters(const std::string& commandTail, const std::string& exePath);

// ---- Texts ------------------------------------------------------------------
// The tail of the write-failure message.
std::string DiskReportText(const std::string& lastError, std::int64_t dataSize,
                           std::int64_t fileSize, std::int64_t bytesFree);

// The language texts of the temporary-space question (defaults in TempSpaceDefaults).
struct TempSpaceTexts {
  std::string notice, limited, required, available, question;  // s2 .. s6
};
TempSpaceTexts TempSpaceDefaults();
// The question, or "" when none is to be asked: the notice (s2) when showNotice, the
// warning (s3) instead when needed >= free; then s4, s5 and s6 with "<DRIVE>",
// "<SPACE_REQ>" and "<SPACE_AVAIL>" filled in.
std::string TempSpaceQuestion(const TempSpaceTexts& texts, bool showNotice,
                              const std::string& folder, double needed, double free);

}  // namespace kv
