// Pretends to be a script host that needs a setup's real exit code: starts a command line, waits, writes the 32-bit code.
//
// launch.exe "OUTFILE" command line ...
// Starts the rest of its own command line verbatim, waits for that process to end and
// writes its exit code as an unsigned decimal number to OUTFILE ("start failed" when it
// could not be started). Wine cuts exit codes to 8 bits on their way to Linux; the file
// keeps all 32. The launcher exits with the same code.
#include <windows.h>

#include <string>

namespace {

// The first argument of the tail (quoted or not) and what follows it.
void SplitFirst(const std::string& text, std::string& first, std::string& rest) {
  std::size_t pos = text.find_first_not_of(' ');
  if (pos == std::string::npos) return;
  std::size_t end;
  if (text[pos] == '"') {
    end = text.find('"', pos + 1);
    first = text.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
    end = end == std::string::npos ? text.size() : end + 1;
  } else {
    end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    first = text.substr(pos, end - pos);
  }
  rest = end < text.size() ? text.substr(end + 1) : "";
}

void WriteText(const std::string& path, const std::string& text) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  std::string self, outFile, commandLine;
  SplitFirst(GetCommandLineA(), self, commandLine);
  std::string tail = commandLine;
  SplitFirst(tail, outFile, commandLine);

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    WriteText(outFile, "start failed");
    return 1;
  }
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  WriteText(outFile, std::to_string(code));
  return static_cast<int>(code);
}
