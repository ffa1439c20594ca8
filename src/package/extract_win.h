// Extraction of a package into a folder: each volume checked with the package
// checksum, file blocks read, inflated and written with their dates, the run entry
// found, the update agent built from the setup file, further volumes asked for.
// State: the write-failure counter (one message per process). Used by the setup run.
#pragma once

#include <string>

#include "ui/download_progress_win.h"

namespace kv {

// Why an extraction stopped short (the first reason wins).
enum class ExtractStop {
  None,            // every volume was read to its end
  ChecksumFailed,  // a volume's checksum was refused, or the first volume is missing
  Damaged,         // a block escapes the folder, is no valid stream or runs past the end
  Cancelled,       // Cancel at a disk prompt, or the main window was closed meanwhile
  WriteFailed,     // a file could not be written completely (later blocks were still written)
};

struct ExtractRequest {
  std::string packagePath;  // the first volume, or the single package file
  std::string destFolder;   // without trailing backslash
  std::string agentName;    // file name of the agent to build; "" for none
  ProgressCallback progress = nullptr;
  // The next-volume prompt.
  std::string diskPrompt, promptCaption, buttons;
  int charset = 0;
  bool forcePrompt = false;  // ask for each further volume even when its file is there
  bool noPauses = false;     // skip the closing half-second wait
};

struct ExtractResult {
  bool accepted = false;  // the checksum of the last volume examined was accepted
  std::string runEntry;   // "" unless the extraction ran through (None) and a file is marked
  ExtractStop stop = ExtractStop::None;
};

ExtractResult ExtractPackage(const ExtractRequest& request);

// The registry's ForcePrompt value under the SpanDisk key reads "1".
bool ForcePrompt();

}  // namespace kv
