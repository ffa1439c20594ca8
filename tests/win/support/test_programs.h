// Helpers for the Win32 tests: where the test programs are, temporary folders,
// starting a test program and waiting for files it writes.
#pragma once
#include <windows.h>

#include <string>

namespace kvtest {

// Folder of the running test executable, with a trailing backslash; the test
// programs are built into the same folder.
std::string BinaryDir();
std::string TestProgram(const std::string& name);  // BinaryDir() + name + ".exe"

// A fresh, empty folder under the system's temporary folder (trailing backslash).
std::string FreshTempDir(const std::string& tag);

// Starts commandLine; returns the process handle (nullptr on failure).
HANDLE StartProgram(const std::string& commandLine);
// Waits (pumping messages) until path exists or timeoutMs passes.
bool WaitForFile(const std::string& path, DWORD timeoutMs);
std::string ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& data);

}  // namespace kvtest
