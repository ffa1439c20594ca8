/*
 * Collects trace text in a fixed buffer and hands it to the bound sink when the buffer fills or a
 * line ends. DebugTrace prefixes each line with the platform's process id.
 */
#include "system/debug_channel.h"

namespace kv {
namespace {

char debugBuffer[DebugBufferSize];
std::size_t debugFill = 0;
DebugSink debugSink = nullptr;

}  // namespace

void SetDebugSink(DebugSink sink) { debugSink = sink; }

void DebugFlush() {
  if (debugFill > 0 && debugSink) debugSink(debugBuffer, debugFill);
  debugFill = 0;  // emptied also when nobody listens
}

void DebugWrite(const std::string& text) {
  for (char ch : text) {
    debugBuffer[debugFill++] = ch;
    // Text longer than the buffer leaves in pieces of exactly DebugBufferSize, with the rest sent
    // at the next flush.
    if (debugFill == DebugBufferSize) DebugFlush();
  }
}

void DebugLine(const std::string& text) {
  DebugWrite(text);
  DebugWrite("\r\n");
  DebugFlush();
}

void DebugTrace(const std::string& text) { DebugLine(ProcessIdText() + text); }

}  // namespace kv
