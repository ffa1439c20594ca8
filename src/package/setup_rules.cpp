/*
 * Makes the setup run's system-free decisions from plain strings. Block names are turned into
 * backslash form, split into parts and checked so that extraction stays inside the destination
 * folder, and the folders each name needs are listed outermost first. A run entry is split at its
 * first "*" into an engine name and parameters; EngineCommandLine joins these with the thread
 * token, the origin path and the agent switch, and RemoveSwitch strips the span switches. The
 * other helpers build volume paths, disk prompts, relaunch parameters and the space and disk texts
 * by replacing placeholders.
 */
#include "package/setup_rules.h"

#include "system/file_rules.h"
#include "system/text.h"

namespace kv {

// SuccessAtom in the setup run appends a thread token to this prefix to make one run's atom name.
const char SuccessAtomName[] = "NnutFaodlfEkdoFrtleMlOtcnho";
const char DialogClassName[] = ".SDialog_Class_Name.";

namespace {

// Splits on backslashes only, so callers pass a name already in backslash form: "a\b\c.txt" gives
// "a", "b", "c.txt", and "" gives one empty part.
std::vector<std::string> NameParts(const std::string& name) {
  std::vector<std::string> parts(1);
  for (char ch : name) {
    if (ch == '\\') {
      parts.emplace_back();
    } else {
      parts.back() += ch;
    }
  }
  return parts;
}

// "..", "...", ". ." and the like: the system strips trailing dots and blanks, so
// each of them may come out as a step to the parent folder.
bool IsDotStep(const std::string& part) {
  // A part without any dot is never a step, even when it is all blanks; "." alone counts as one.
  if (part.find('.') == std::string::npos) return false;
  return part.find_first_not_of(". ") == std::string::npos;
}

}  // namespace

std::string NormalBlockName(const std::string& name) { return ReplaceChar(name, '/', '\\'); }

bool BlockNameEscapes(const std::string& name) {
  const std::string normal = NormalBlockName(name);
  // A name of blanks only is refused here, which also keeps the normal[0] test below from reading
  // an empty string.
  if (Trim(normal).empty()) return true;
  if (normal[0] == '\\') return true;                       // absolute, UNC, \\?\ and \\.\ forms
  if (normal.find(':') != std::string::npos) return true;   // drive letter or stream
  // Every part is checked, so a dot step or device name counts as an escape in any folder
  // position, not only in the last one.
  for (const std::string& part : NameParts(normal)) {
    if (IsDotStep(part) || IsDeviceName(part)) return true;
  }
  return false;
}

std::vector<std::string> BlockNameFolders(const std::string& name) {
  std::vector<std::string> folders;
  const std::string normal = NormalBlockName(name);
  for (std::size_t pos = normal.find('\\'); pos != std::string::npos;
       pos = normal.find('\\', pos + 1)) {
    // Doubled separators add no extra folder: "a\\b\c" gives "a" and "a\\b".
    if (pos > 0 && normal[pos - 1] != '\\') folders.push_back(normal.substr(0, pos));
  }
  return folders;
}

std::string ThreadToken(std::uint32_t threadId) { return "_" + std::to_string(threadId); }

EngineCall SplitRunEntry(const std::string& runEntry, const std::string& extraParameters) {
  EngineCall call{runEntry, extraParameters};
  const std::size_t star = runEntry.find('*');
  // Without a "*", the whole run entry is the engine name and the extra parameters stay exactly as
  // given, untrimmed.
  if (star == std::string::npos) return call;
  call.engineName = Trim(runEntry.substr(0, star));
  // "Engine.exe * /S" with extra "/X" gives "Engine.exe" and "/X /S"; with no extra, the outer
  // Trim drops the leading blank.
  call.parameters = Trim(extraParameters + " " + Trim(runEntry.substr(star + 1)));
  return call;
}

bool RunEntryIsExtracted(const std::string& runEntry,
                         const std::set<std::string>& namesWritten) {
  const std::string engine = SplitRunEntry(runEntry, "").engineName;
  if (BlockNameEscapes(engine)) return false;
  // Upper-cased because namesWritten holds upper-cased block names, so the match ignores case.
  const std::string wanted = UpperCase(NormalBlockName(engine));
  for (const std::string& name : namesWritten) {
    if (Trim(name) == wanted) return true;  // "Engine.exe *" writes "Engine.exe "
  }
  return false;
}

namespace {

// The stub's switches in front of the vendor's: the caller's parameters (span switches
// removed) and the run entry's text after them, untouched.
std::string ForeignEngineCommandLine(const std::string& destFolder, const std::string& runEntry,
                                     const std::string& extraParameters,
                                     const std::string& threadToken, const std::string& exePath,
                                     bool autoUpdateProg) {
  const EngineCall call = SplitRunEntry(runEntry, "");
  const std::string extra =
      Trim(RemoveSwitch(RemoveSwitch(extraParameters, "/SpanCdLvl="), "/SpanDiskFName1="));
  std::string line = "\"" + TrailingBackslash(destFolder, true) + call.engineName + "\"";
  line += " /TH_ID=" + threadToken;
  // Both texts are searched, so an origin switch given in either one is not added a second time.
  if ((extra + " " + call.parameters).find("/OriginExe=") == std::string::npos)
    line += " /OriginExe=\"" + exePath + "\"";
  if (autoUpdateProg) line += " /AutoUpdateProg";
  if (!extra.empty()) line += " " + extra;
  if (!call.parameters.empty()) line += " " + call.parameters;
  return line;
}

}  // namespace

std::string EngineCommandLine(const std::string& destFolder, const std::string& runEntry,
                              const std::string& extraParameters, const std::string& threadToken,
                              const std::string& exePath, bool autoUpdateProg, EngineKind kind) {
  if (kind == EngineKind::Foreign) {
    return ForeignEngineCommandLine(destFolder, runEntry, extraParameters, threadToken, exePath,
                                    autoUpdateProg);
  }
  const EngineCall call = SplitRunEntry(runEntry, extraParameters);
  std::string line = "\"" + TrailingBackslash(destFolder, true) + call.engineName + "\"";
  if (!call.parameters.empty()) line += " " + call.parameters;
  line += " /TH_ID=" + threadToken;
  if (line.find("/OriginExe=") == std::string::npos) line += " /OriginExe=\"" + exePath + "\"";
  if (autoUpdateProg) line += " /AutoUpdateProg";
  // Removing after assembly strips a span switch from the caller's text and from the run entry's
  // text alike.
  line = RemoveSwitch(line, "/SpanCdLvl=");
  return RemoveSwitch(line, "/SpanDiskFName1=");
}

std::string RemoveSwitch(const std::string& commandLine, const std::string& name) {
  // RemoveSwitch("a /SpanCdLvl=2 /B", "/SpanCdLvl=") finds the name at 2 and the next "/" at 15,
  // giving "a /B".
  const std::size_t start = name.empty() ? std::string::npos : commandLine.find(name);
  if (start == std::string::npos) return commandLine;
  const std::size_t next = commandLine.find('/', start + 1);
  return commandLine.substr(0, start) +
         (next == std::string::npos ? std::string() : commandLine.substr(next));
}

std::string VolumeBaseName(const std::string& firstVolume) {
  const std::size_t pos = firstVolume.find(".001");
  // "x.001.001" is returned unchanged, because its first ".001" is not at the end.
  if (pos != std::string::npos && pos + 4 == firstVolume.size()) return firstVolume.substr(0, pos);
  return firstVolume;
}

std::string VolumePath(const std::string& baseName, int number) {
  return baseName + "." + ZeroPad(number, 3);
}

std::string DiskPromptText(const std::string& prompt, int number) {
  return ReplaceAll(prompt, "<DISK_NUM>", std::to_string(number), false);
}

bool PackageMayBuildAgent(const std::string& packagePath) {
  return EndsWith(".exe", packagePath, true) || EndsWith(".exe.001", packagePath, true);
}

std::string SpanRelaunchParameters(const std::string& commandTail, const std::string& exePath) {
  // The relaunched copy reads the second volume's series through the first volume name, exePath
  // plus ".001".
  return Trim(commandTail + " /SpanCdLvl=2 /SpanDiskFName1=\"" + exePath + ".001\" /OriginExe=\"" +
              exePath + "\"");
}

std::string DiskReportText(const std::string& lastError, std::int64_t dataSize,
                           std::int64_t fileSize, std::int64_t bytesFree) {
  return lastError + "<P>" + "  Data Size: <T>" + std::to_string(dataSize) + " Bytes<P>" +
         "  File Size:  <T>" + std::to_string(fileSize) + " Bytes<P>" + "  Bytes Free: <T>" +
         std::to_string(bytesFree) + " Bytes";
}

TempSpaceTexts TempSpaceDefaults() {
  return {"Kavrin will extract files to your Temp Drive (<DRIVE>)<P>",
          "Limited Free Space on your Temp Drive! (<DRIVE>)<P>",
          "<P>Estimated space required on your Temp drive is: <T>  <SPACE_REQ> MB<P>",
          "Free space available on your Temp drive is: <T>  <SPACE_AVAIL> MB<P>",
          "<P>Continue with Setup?<P>"};
}

std::string TempSpaceQuestion(const TempSpaceTexts& texts, bool showNotice,
                              const std::string& folder, double needed, double free) {
  // The drive is the folder's first character upper-cased with ":", so "c:\temp" gives "C:".
  const std::string drive = folder.empty() ? "" : UpperCase(folder.substr(0, 1)) + ":";
  std::string text;
  if (showNotice) text = texts.notice;
  // The shortage warning replaces the notice and is asked even without showNotice; equal sizes
  // count as short, so 100 needed against 100 free warns.
  if (needed >= free) text = texts.limited;
  if (text.empty()) return "";
  text += texts.required + texts.available + texts.question;
  text = ReplaceAll(text, "<DRIVE>", drive, false);
  text = ReplaceAll(text, "<SPACE_REQ>", FormatMegabytes(needed), false);
  return ReplaceAll(text, "<SPACE_AVAIL>", FormatMegabytes(free), false);
}

}  // namespace kv
