// The debug channel: trace text passes through a 128-character buffer and each
// full buffer, and the end of every line, is handed to a sink (on Windows: the
// viewer window of class ".KDebug.", if one runs). State: the buffer and the sink.
// Used by every flow for its short trace lines ("<pid> ==== STUB START ====> ...").
#pragma once
#include <cstddef>
#include <string>

namespace kv {

constexpr std::size_t DebugBufferSize = 128;

// Receives one piece of at most DebugBufferSize characters.
using DebugSink = void (*)(const char* piece, std::size_t length);

// Binds the sink; start-up does it before anything is written. nullptr discards.
void SetDebugSink(DebugSink sink);

// Buffered write: a full buffer is forwarded at once.
void DebugWrite(const std::string& text);
// Forwards what the buffer holds, if anything.
void DebugFlush();
// text, CR LF, then a flush: the usual way to write one trace line.
void DebugLine(const std::string& text);
// The current process id followed by text, as one line.
void DebugTrace(const std::string& text);

// The current process id in decimal (platform side).
std::string ProcessIdText();

}  // namespace kv
