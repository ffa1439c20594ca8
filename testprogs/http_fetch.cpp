// Pretends to be a caller of the HTTP layer (the web stub, the agent): runs one transfer with the real functions.
//   http_fetch.exe JOBFILE
// JOBFILE holds KEY=VALUE lines:
//   MODE=download | size | connected | pace   (default download; pace: the average
//                        length of 500 of the transfer's 2 ms pacing waits, PACEMS=)
//   URL=address
//   TARGET=file          download to this file; absent: download into memory
//   CONTENT=file         memory mode: the received bytes are written here
//   ABORTAFTER=n         the progress callback sets DownloadAbort at its n-th step
//   FULLSPEED=1          the transfer reads without pacing (a FullSpeed package)
//   REPEAT=n             runs the download n times (the later runs resume or re-fetch)
//   RESULT=file          what happened (always written), as KEY=VALUE lines:
//                        RESULT=TRUE|FALSE, ERROR=text, SIZE=n, CONNECTED=TRUE|FALSE,
//                        RESETS=n, STEPS=n, MAX=n, POSITION=n, LASTTEXT=text,
//                        MSECONDS=n (time of the last transfer)
//   DEBUG=file           debug channel output is appended here
//   PROBE=1              during the download a second thread posts a message to a window
//                        of this thread every 20 ms; the report gains PROBES=n and
//                        PROBEMAXMS=n, the longest a posted message waited for its answer,
//                        PROBEMAXATMS=n, when it was posted (from the download's start)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "system/debug_channel.h"
#include "system/files_win.h"
#include "system/pacing_win.h"
#include "system/utils_win.h"
#include "transfer/http_win.h"
#include "transfer/transfer_state.h"

namespace {

std::map<std::string, std::string> job;
std::string debugFile;
long long resets = 0, steps = 0, maximum = -1, position = -1, abortAfter = 0;
std::string lastText;

std::map<std::string, std::string> ReadJob(const std::string& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

void DebugToFile(const char* piece, std::size_t length) {
  if (debugFile.empty()) return;
  if (FILE* file = std::fopen(debugFile.c_str(), "ab")) {
    std::fwrite(piece, 1, length, file);
    std::fclose(file);
  }
}

void Progress(int kind, std::int64_t, std::int64_t max, std::int64_t pos, std::int64_t,
              const std::string& text) {
  lastText = text;
  if (kind == 0) {
    ++resets;
    maximum = max;
    position = pos;
    return;
  }
  ++steps;
  if (abortAfter > 0 && steps >= abortAfter) kv::SetDownloadAbort(true);
}

// ---- Answering posted messages during a transfer ---------------------------
constexpr UINT ProbeMessage = WM_APP + 7;
LARGE_INTEGER probeFrequency;
volatile LONG64 probePostedAt = 0;  // counter value of the message in flight, 0: none
volatile LONG probeStop = 0;
long long probeCount = 0;
double probeMaxMs = 0;
LONG64 probeStart = 0;
double probeMaxAtMs = 0;  // when the longest wait began, from the download's start

LONG64 CounterNow() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != ProbeMessage) return DefWindowProcA(window, message, wParam, lParam);
  const LONG64 posted = InterlockedExchange64(&probePostedAt, 0);
  if (posted != 0) {
    const double ms = (CounterNow() - posted) * 1000.0 / probeFrequency.QuadPart;
    if (ms > probeMaxMs) {
      probeMaxMs = ms;
      probeMaxAtMs = (posted - probeStart) * 1000.0 / probeFrequency.QuadPart;
    }
    ++probeCount;
  }
  return 0;
}

DWORD WINAPI ProbePoster(void* window) {
  while (!probeStop) {
    Sleep(20);
    // One message in flight at a time: the next goes once the last was answered.
    if (InterlockedCompareExchange64(&probePostedAt, CounterNow(), 0) == 0)
      PostMessageA(static_cast<HWND>(window), ProbeMessage, 0, 0);
  }
  return 0;
}

long long Number(const std::string& key, long long fallback) {
  const auto found = job.find(key);
  return found == job.end() ? fallback : std::atoll(found->second.c_str());
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  job = ReadJob(kv::UnquoteTrimmed(kv::CommandTail(), false));
  debugFile = job["DEBUG"];
  kv::SetDebugSink(DebugToFile);
  abortAfter = Number("ABORTAFTER", 0);
  const std::string mode = job.count("MODE") ? job["MODE"] : "download";
  kv::SetTransferFullSpeed(job["FULLSPEED"] == "1");

  std::string report;
  if (mode == "size") {
    report += "SIZE=" + std::to_string(kv::HTTP_GetFileSize(job["URL"])) + "\r\n";
  } else if (mode == "pace") {
    const kv::FineTimerScope fineTimer;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    for (int i = 0; i < 500; ++i) kv::PacedWait(2);
    QueryPerformanceCounter(&end);
    const double ms = (end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart / 500;
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", ms);
    report += std::string("PACEMS=") + text + "\r\n";
  } else if (mode == "connected") {
    std::string error;
    const bool connected = kv::IsInternetConnected(error);
    report += "CONNECTED=" + kv::BoolText(connected) + "\r\nERROR=" + error + "\r\n";
  } else {
    std::string content, error;
    bool ok = false;
    DWORD elapsed = 0;
    HWND probeWindow = nullptr;
    HANDLE poster = nullptr;
    if (job["PROBE"] == "1") {
      QueryPerformanceFrequency(&probeFrequency);
      WNDCLASSA windowClass = {};
      windowClass.lpfnWndProc = ProbeProc;
      windowClass.hInstance = GetModuleHandleA(nullptr);
      windowClass.lpszClassName = "HttpFetchProbe";
      RegisterClassA(&windowClass);
      probeWindow = CreateWindowA("HttpFetchProbe", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  windowClass.hInstance, nullptr);
      probeStart = CounterNow();
      poster = CreateThread(nullptr, 0, ProbePoster, probeWindow, 0, nullptr);
    }
    for (long long run = Number("REPEAT", 1); run > 0; --run) {
      kv::SetDownloadAbort(false);
      steps = 0;
      const DWORD start = GetTickCount();
      ok = kv::HTTP_DownloadFile_Incremental(nullptr, job["URL"], job["TARGET"], content,
                                             Progress, error);
      elapsed = GetTickCount() - start;
    }
    if (poster) {
      probeStop = 1;
      WaitForSingleObject(poster, INFINITE);
      CloseHandle(poster);
      DestroyWindow(probeWindow);
      report += "PROBES=" + std::to_string(probeCount) +
                "\r\nPROBEMAXMS=" + std::to_string(static_cast<long long>(probeMaxMs + 0.5)) +
                "\r\nPROBEMAXATMS=" + std::to_string(static_cast<long long>(probeMaxAtMs)) + "\r\n";
    }
    if (job["TARGET"].empty() && !job["CONTENT"].empty())
      kv::WriteStringToFile(job["CONTENT"], content);
    report += "RESULT=" + kv::BoolText(ok) + "\r\nERROR=" + error + "\r\n";
    report += "RESETS=" + std::to_string(resets) + "\r\nSTEPS=" + std::to_string(steps) +
              "\r\nMAX=" + std::to_string(maximum) + "\r\nPOSITION=" + std::to_string(position) +
              "\r\nLASTTEXT=" + lastText + "\r\nMSECONDS=" + std::to_string(elapsed) + "\r\n";
  }
  kv::WriteStringToFile(job["RESULT"], report);
  return 0;
}
