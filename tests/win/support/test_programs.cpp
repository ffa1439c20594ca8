/*
 * Locates the test programs beside the running executable, makes uniquely named temporary folders,
 * starts processes and moves whole files in and out as strings. WaitForFile dispatches the calling
 * thread's messages while it polls, so a thread that owns windows keeps answering them while
 * another process works.
 */
#include "support/test_programs.h"

#include <fstream>
#include <sstream>

namespace kvtest {

// Keeps everything up to and including the last backslash of this executable's full path, so the
// result always ends in a backslash.
std::string BinaryDir() {
  char path[MAX_PATH * 4];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string full(path, n);
  return full.substr(0, full.find_last_of('\\') + 1);
}

std::string TestProgram(const std::string& name) { return BinaryDir() + name + ".exe"; }

// The name joins the tag, the process id and the tick count, for example
// kvtest_updinfo_1234_567890\, so folders made by different processes, or at different ticks, do
// not clash.
std::string FreshTempDir(const std::string& tag) {
  char temp[MAX_PATH + 1];
  GetTempPathA(sizeof temp, temp);
  std::string dir = std::string(temp) + "kvtest_" + tag + "_" +
                    std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount()) + "\\";
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

HANDLE StartProgram(const std::string& commandLine) {
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::string line = commandLine;
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return nullptr;
  // The primary thread's handle is closed at once; the caller owns the returned process handle and
  // must close it.
  CloseHandle(process.hThread);
  return process.hProcess;
}

bool WaitForFile(const std::string& path, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  // Each round first checks the timeout, then empties this thread's message queue, then sleeps 20
  // ms.
  while (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (GetTickCount() - start >= timeoutMs) return false;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(20);
  }
  return true;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

bool WriteWholeFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

}  // namespace kvtest
