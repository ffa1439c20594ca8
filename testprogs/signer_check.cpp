// Pretends to be the web stub's signer check: holds a file open, checks its Authenticode
// signer with the real functions, and times that beside reading the whole file once.
//   signer_check.exe FILE RESULTFILE [RUNS]
// RESULTFILE gets KEY=VALUE lines: ANSWER=Trusted|NotSigned|Refused|NoWinTrust,
// CODE=0x..., FINGERPRINT=hex, CHECK_MS=best check time, READ_MS=best whole-file read time.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "system/authenticode_win.h"

namespace {

const char* AnswerName(kv::TrustAnswer answer) {
  switch (answer) {
    case kv::TrustAnswer::Trusted: return "Trusted";
    case kv::TrustAnswer::NotSigned: return "NotSigned";
    case kv::TrustAnswer::Refused: return "Refused";
    case kv::TrustAnswer::NoWinTrust: return "NoWinTrust";
  }
  return "?";
}

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Reads the whole file in 1 MiB pieces, as a reference for one pass over its bytes.
double ReadOnce(const std::string& path) {
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  std::vector<char> buffer(1 << 20);
  DWORD got = 0;
  unsigned long long sum = 0;
  while (file != INVALID_HANDLE_VALUE && ReadFile(file, buffer.data(), 1 << 20, &got, nullptr) && got)
    sum += static_cast<unsigned char>(buffer[got - 1]);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  QueryPerformanceCounter(&end);
  if (sum == 1) OutputDebugStringA("");  // keeps the reads from being optimised away
  return Milliseconds(start, end);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const int argc = __argc;
  char** const argv = __argv;
  if (argc < 3) return 2;
  const std::string path = argv[1];
  const int runs = argc > 3 ? std::atoi(argv[3]) : 1;
  double bestCheck = 1e30, bestRead = 1e30;
  kv::SignerFacts facts;
  for (int run = 0; run < (runs > 0 ? runs : 1); ++run) {
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    const kv::HeldFile held(path);
    facts = kv::AuthenticodeSigner(held, path);
    QueryPerformanceCounter(&end);
    const double check = Milliseconds(start, end);
    if (check < bestCheck) bestCheck = check;
    const double read = ReadOnce(path);
    if (read < bestRead) bestRead = read;
  }
  FILE* out = std::fopen(argv[2], "w");
  if (!out) return 1;
  std::fprintf(out, "ANSWER=%s\nCODE=0x%08lX\nFINGERPRINT=%s\nCHECK_MS=%.1f\nREAD_MS=%.1f\n",
               AnswerName(facts.answer), static_cast<unsigned long>(facts.trustCode),
               facts.fingerprint.c_str(), bestCheck, bestRead);
  std::fclose(out);
  return 0;
}
