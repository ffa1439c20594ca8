// The run-mode decision of start-up: which role this process plays, from its
// descriptor's agent fields, its own file name and its command line. No state;
// the Win32 entry (stub_win.h) gathers the facts and acts on the answer.
#pragma once
#include <cstdint>
#include <string>

#include "agent/agent_requests.h"

namespace kv {

enum class RunMode {
  PlainAgent,     // hand over to the X_ copy and forward requests
  XAgent,         // run the update cycle, then remove the own file
  CdRelaunch,     // first level of a CD setup: copy to temp and relaunch
  MainWindow,     // every other role runs in the main window
};

struct StartFacts {
  bool isAgent = false;           // descriptor's agent flag
  std::string agentName;          // descriptor's agent file name
  std::string exePath;            // full path of the running executable
  bool relaunchFromTemp = false;  // descriptor's relaunch-from-temp bit
  std::int64_t spanCdLevel = 1;   // "/SpanCdLvl=", 1 when absent
};

// Names compared after trimming blanks, case-insensitively.
bool IsPlainAgent(const StartFacts& facts);
bool IsXAgent(const StartFacts& facts);
bool IsCdFirstLevel(const StartFacts& facts);
bool IsCdSecondLevel(const StartFacts& facts);

// ".AutoUpdate." plus the file name cut at its first dot for an agent; otherwise
// the executable's full path, so each setup file is its own single instance (both
// made to fit by FittingClassName).
std::string MainClassNameFor(const StartFacts& facts);

// The first row that applies: plain agent, X_ agent, CD first level, main window.
RunMode ChooseRunMode(const StartFacts& facts);

}  // namespace kv
