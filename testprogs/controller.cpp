// Pretends to be a program that controls the update agent: registers for its events, sends it queries and records all with times.
//
// controller.exe "OUTFILE" [/JOB="file"] [/LISTEN=ms] COMMAND...
//   Commands run in order (those of the job file, one per line, after those of the command
//   line); times are milliseconds since the controller started:
//     find:CLASS[:ms]       waits (default 10000 ms) for a top-level window of class CLASS:
//                           the agent; "FOUND t hwnd" or "NOTFOUND CLASS"
//     register              posts wm_LocalMsg (1124) with this window and message 32773
//     event:E[:P[:ms]]      waits (default 60000 ms) until event E (with phase P) has come;
//                           "GOT t E P" or "NOEVENT E P"
//     q:T:V                 sends wm_AgentMsg (1125) type T, value V; "ANSWER t T V result"
//                           (result as a signed 32-bit number) or "NOANSWER T V"
//     post:T:V              posts the same without waiting for the answer
//     flood:N:T:V           sends it N times; "FLOOD N answered tStart tEnd first last"
//                           (first and last: the first and the last answer)
//     wait:ms               keeps pumping messages for ms
//   Every event is recorded when it arrives: "EVENT t wParam lParam", t being the time it
//   was posted. Event 50 names the agent's window when no find: did. After the commands the
//   controller listens for /LISTEN= ms (default 0), or until the file OUTFILE.stop exists;
//   it ends with "END".
//   Before anything else it writes "READY hwnd message", so that a test can hand both to
//   the plain agent as "/WM_MSG=hwnd:message".
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "system/files_win.h"
#include "system/text.h"
#include "system/utils_win.h"

namespace {

constexpr UINT wm_LocalMsg = 1124;
constexpr UINT wm_AgentMsg = 1125;
constexpr UINT ControllerMsg = WM_APP + 5;  // 32773
constexpr WPARAM EventAgentWindow = 50;

std::string g_out;
DWORD g_start = 0;
HWND g_self = nullptr;
HWND g_agent = nullptr;

struct Event {
  long long event;
  long long value;
};
std::vector<Event> g_events;

DWORD Elapsed(DWORD tick) { return tick - g_start; }

void Record(const std::string& line) { kv::AppendToFile(g_out, line + "\r\n"); }

std::string HandleText(HWND window) {
  return std::to_string(static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
}

LRESULT CALLBACK ControllerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == ControllerMsg) {
    const long long value = static_cast<long long>(lParam);
    Record("EVENT " + std::to_string(Elapsed(static_cast<DWORD>(GetMessageTime()))) + " " +
           std::to_string(static_cast<unsigned long long>(wParam)) + " " + std::to_string(value));
    g_events.push_back({static_cast<long long>(wParam), value});
    if (wParam == EventAgentWindow && g_agent == nullptr)
      g_agent = reinterpret_cast<HWND>(static_cast<INT_PTR>(lParam));
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void Pump(DWORD ms) {
  const DWORD until = GetTickCount() + ms;
  do {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    Sleep(10);
  } while (static_cast<int>(until - GetTickCount()) > 0);
}

std::vector<std::string> Fields(const std::string& command) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = command.find(':', start);
    fields.push_back(command.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return fields;
}

long long Number(const std::vector<std::string>& fields, std::size_t i, long long fallback) {
  if (i >= fields.size() || fields[i].empty() || fields[i] == "*") return fallback;
  return std::strtoll(fields[i].c_str(), nullptr, 10);
}

bool HasEvent(long long event, long long phase) {
  for (const Event& e : g_events)
    if (e.event == event && (phase < 0 || e.value == phase)) return true;
  return false;
}

// One query; false when the agent did not answer within 30 s.
bool Query(long long type, long long value, LRESULT& result) {
  DWORD_PTR answer = 0;
  const LRESULT sent = SendMessageTimeoutA(g_agent, wm_AgentMsg, static_cast<WPARAM>(type),
                                           static_cast<LPARAM>(static_cast<int>(value)),
                                           SMTO_NORMAL, 30000, &answer);
  result = static_cast<LRESULT>(answer);
  return sent != 0;
}

void Run(const std::string& command) {
  const std::vector<std::string> f = Fields(kv::Trim(command));
  const std::string& verb = f[0];
  if (verb.empty()) return;
  if (verb == "find" && f.size() > 1) {
    const DWORD until = GetTickCount() + static_cast<DWORD>(Number(f, 2, 10000));
    HWND found = nullptr;
    while (!(found = FindWindowA(f[1].c_str(), nullptr)) &&
           static_cast<int>(until - GetTickCount()) > 0)
      Pump(50);
    if (found) g_agent = found;
    Record(found ? "FOUND " + std::to_string(Elapsed(GetTickCount())) + " " + HandleText(found)
                 : "NOTFOUND " + f[1]);
  } else if (verb == "register") {
    PostMessageA(g_agent, wm_LocalMsg, reinterpret_cast<WPARAM>(g_self), ControllerMsg);
    Record("REGISTER " + std::to_string(Elapsed(GetTickCount())));
  } else if (verb == "event") {
    const long long event = Number(f, 1, 0), phase = Number(f, 2, -1);
    const DWORD until = GetTickCount() + static_cast<DWORD>(Number(f, 3, 60000));
    while (!HasEvent(event, phase) && static_cast<int>(until - GetTickCount()) > 0) Pump(20);
    const std::string which = std::to_string(event) + " " + std::to_string(phase);
    Record(HasEvent(event, phase) ? "GOT " + std::to_string(Elapsed(GetTickCount())) + " " + which
                                  : "NOEVENT " + which);
  } else if (verb == "q") {
    const long long type = Number(f, 1, 0), value = Number(f, 2, 0);
    LRESULT result = 0;
    const std::string asked = std::to_string(type) + " " + std::to_string(value);
    if (Query(type, value, result))
      Record("ANSWER " + std::to_string(Elapsed(GetTickCount())) + " " + asked + " " +
             std::to_string(static_cast<int>(result)));
    else
      Record("NOANSWER " + asked);
  } else if (verb == "post") {
    PostMessageA(g_agent, wm_AgentMsg, static_cast<WPARAM>(Number(f, 1, 0)),
                 static_cast<LPARAM>(static_cast<int>(Number(f, 2, 0))));
    Record("POST " + std::to_string(Elapsed(GetTickCount())));
  } else if (verb == "flood") {
    const long long count = Number(f, 1, 0);
    const DWORD began = GetTickCount();
    long long answered = 0;
    LRESULT first = 0, last = 0;
    for (long long i = 0; i < count; ++i) {
      LRESULT result = 0;
      if (!Query(Number(f, 2, 0), Number(f, 3, 0), result)) continue;
      if (answered++ == 0) first = result;
      last = result;
    }
    Record("FLOOD " + std::to_string(count) + " " + std::to_string(answered) + " " +
           std::to_string(Elapsed(began)) + " " + std::to_string(Elapsed(GetTickCount())) + " " +
           std::to_string(static_cast<int>(first)) + " " + std::to_string(static_cast<int>(last)));
  } else if (verb == "wait") {
    Pump(static_cast<DWORD>(Number(f, 1, 0)));
  } else {
    Record("UNKNOWN " + command);
  }
}

std::vector<std::string> JobLines(const std::string& path) {
  std::vector<std::string> lines;
  std::string data;
  if (path.empty()) return lines;
  data = kv::ReadFileToString(path);
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    lines.push_back(kv::Trim(data.substr(start, end - start)));
    start = end + 1;
  }
  return lines;
}

bool FileThere(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  g_start = GetTickCount();
  if (__argc < 2) return 2;
  g_out = __argv[1];

  WNDCLASSA wc{};
  wc.lpfnWndProc = ControllerProc;
  wc.hInstance = instance;
  wc.lpszClassName = "KavrinTestController";
  RegisterClassA(&wc);
  g_self = CreateWindowExA(0, wc.lpszClassName, "Kavrin Test Controller", WS_OVERLAPPED, 0, 0,
                           100, 100, nullptr, nullptr, instance, nullptr);
  Record("READY " + HandleText(g_self) + " " + std::to_string(ControllerMsg));

  std::vector<std::string> commands;
  for (int i = 2; i < __argc; ++i)
    if (__argv[i][0] != '/') commands.push_back(__argv[i]);
  for (const std::string& line : JobLines(kv::ParamValue("/JOB="))) commands.push_back(line);
  for (const std::string& command : commands) Run(command);

  const DWORD until = GetTickCount() + static_cast<DWORD>(kv::ParamInt("/LISTEN=", 0));
  const std::string stopFile = g_out + ".stop";
  while (static_cast<int>(until - GetTickCount()) > 0 && !FileThere(stopFile)) Pump(50);
  Pump(100);
  Record("END");
  return 0;
}
