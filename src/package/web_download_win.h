// The Internet download mode of a web stub: the agent built from the stub's own file,
// the setup file taken from beside the stub or downloaded, its web token checked, and
// the setup run of it. No process-wide state of its own (the abort flag is the
// transfer's). Flow: SetupJob -> WebSetupPath -> InternetDownload -> HTTP transfer ->
// token check -> SetupRun.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

// SetupJob's web path for the running web stub; agentName "" builds no agent.
void WebSetupPath(const std::string& agentName);

// The agent a web stub leaves among the extracted files: its file name (inside the
// extraction folder), bytes and DOS date-time. An empty name: none.
struct WebAgent {
  std::string name;
  std::string image;
  std::uint32_t dosDate = 0;
};

// Fetches fileName from source (a URL or a local folder) unless a copy lies in the
// local folder, checks its web token and runs it, extracting into tempFolder (or the
// alternative folder when that drive lacks room), where the agent is written first.
// Every outcome is shown to the user and stored as the exit code.
void InternetDownload(const std::string& tempFolder, const std::string& source,
                      const std::string& fileName, const WebAgent& agent);

}  // namespace kv
