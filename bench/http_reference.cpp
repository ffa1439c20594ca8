// The fastest download WinINet gives on this Windows (or wine64): no window, no
// pacing, 64 KiB reads (or READSIZE bytes) into one file opened once. Prints the
// milliseconds taken.
// Usage: http_reference URL TARGETFILE [READSIZE]   (exit 0 when the whole body was written)
#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  const long readSize = argc == 4 ? std::strtol(argv[3], nullptr, 10) : 64 * 1024;
  if ((argc != 3 && argc != 4) || readSize <= 0) {
    std::fprintf(stderr, "usage: http_reference URL TARGETFILE [READSIZE]\n");
    return 2;
  }
  const DWORD started = GetTickCount();
  HINTERNET session = InternetOpenA("http_reference", INTERNET_OPEN_TYPE_PRECONFIG, nullptr,
                                    nullptr, 0);
  HINTERNET request = session ? InternetOpenUrlA(session, argv[1], nullptr, 0,
                                                 INTERNET_FLAG_RELOAD |
                                                     INTERNET_FLAG_NO_CACHE_WRITE, 0)
                              : nullptr;
  if (!request) return 1;
  HANDLE out = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) return 1;
  std::vector<char> buffer(static_cast<std::size_t>(readSize));
  DWORD got = 0, written = 0;
  bool ok = true;
  while (ok && InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()), &got) &&
         got > 0)
    ok = WriteFile(out, buffer.data(), got, &written, nullptr) && written == got;
  CloseHandle(out);
  InternetCloseHandle(request);
  InternetCloseHandle(session);
  std::printf("MSECONDS=%lu\n", static_cast<unsigned long>(GetTickCount() - started));
  return ok ? 0 : 1;
}
