/*
 * The Windows sink of the debug channel. Each piece is copied as a terminated string into a global
 * atom and sent to the viewer window. The lock keeps pieces from threads from interleaving.
 */
#include "system/debug_channel_win.h"

#include <windows.h>

#include <cstring>

#include "system/debug_channel.h"

namespace kv {
namespace {

CRITICAL_SECTION debugLock;
UINT debugMsgId = 0;
std::uint16_t debugLevel = 1;
constexpr UINT ViewerTimeoutMs = 2000;  // a hung viewer must not hang the stub

void ForwardToViewer(const char* piece, std::size_t length) {
  EnterCriticalSection(&debugLock);
  char text[DebugBufferSize + 1];
  // Capped so the piece and its terminator always fit in text.
  std::size_t n = length < DebugBufferSize ? length : DebugBufferSize;
  std::memcpy(text, piece, n);
  text[n] = '\0';
  HWND viewer = FindWindowA(".KDebug.", nullptr);
  if (viewer) {
    ATOM atom = GlobalAddAtomA(text);  // 0 when the table is full: sent all the same
    DWORD_PTR answer = 0;
    // The send is synchronous, so the viewer reads the atom before it is deleted. Both
    // SMTO_ABORTIFHUNG and the timeout bound the wait.
    SendMessageTimeoutA(viewer, debugMsgId, debugLevel, atom, SMTO_ABORTIFHUNG,
                        ViewerTimeoutMs, &answer);
    // A zero atom was never added, so there is nothing to delete.
    if (atom) GlobalDeleteAtom(atom);
  }
  LeaveCriticalSection(&debugLock);
}

}  // namespace

void InitDebugChannel() {
  InitializeCriticalSection(&debugLock);
  debugMsgId = RegisterWindowMessageA(".K_DebugMsg.");
  SetDebugSink(ForwardToViewer);
}

void SetDebugLevel(std::uint16_t level) { debugLevel = level; }

std::string ProcessIdText() { return std::to_string(GetCurrentProcessId()); }

}  // namespace kv
