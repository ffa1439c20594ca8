// Runs copies of the product test program (testprogs/product.cpp) for the process and
// request-forwarding tests: copy it under a chosen name, start it with a record file,
// wait for what it records, end it.
#pragma once

#include <windows.h>

#include <string>

#include "support/test_programs.h"

namespace kvtest {

struct RunningProduct {
  HANDLE process = nullptr;
  DWORD pid = 0;
  std::string exe;     // full path of the running copy
  std::string record;  // the file it records its messages in
};

// Copies product.exe into folder as name; returns the new path ("" on failure).
inline std::string CopyProduct(const std::string& folder, const std::string& name) {
  const std::string target = folder + name;
  if (!CopyFileA(TestProgram("product").c_str(), target.c_str(), FALSE)) return std::string();
  return target;
}

// Waits (pumping messages) until the file holds text, or timeoutMs pass.
inline bool WaitForText(const std::string& path, const std::string& text, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (ReadWholeFile(path).find(text) == std::string::npos) {
    if (GetTickCount() - start >= timeoutMs) return false;
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    Sleep(20);
  }
  return true;
}

// Starts exe with a fresh record file and the given switches; waits until its windows exist.
inline RunningProduct StartProduct(const std::string& exe, const std::string& switches) {
  static int serial = 0;
  RunningProduct p;
  p.exe = exe;
  p.record = exe + "." + std::to_string(++serial) + ".rec";
  DeleteFileA(p.record.c_str());
  p.process = StartProgram("\"" + exe + "\" /LOG=\"" + p.record + "\" " + switches);
  if (p.process == nullptr) return p;
  p.pid = GetProcessId(p.process);
  WaitForText(p.record, "READY", 15000);
  return p;
}

inline bool HasEnded(const RunningProduct& p, DWORD timeoutMs) {
  return p.process != nullptr && WaitForSingleObject(p.process, timeoutMs) == WAIT_OBJECT_0;
}

// Terminates the copy if it still runs and releases its handle.
inline void EndProduct(RunningProduct& p) {
  if (p.process == nullptr) return;
  if (!HasEnded(p, 0)) {
    TerminateProcess(p.process, 1);
    WaitForSingleObject(p.process, 5000);
  }
  CloseHandle(p.process);
  p.process = nullptr;
}

}  // namespace kvtest
