// Command-line switches (/KEY=value), looked up in a given command line rather than parsed.
// Keeps no process-wide state: utils_win.h passes the real command line and executable path.
// Used by start-up, the setup run, the relaunch copies and the agent's request forwarding.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

// The command line less the executable's own full path (quoted or not), trimmed.
std::string CommandTailOf(const std::string& commandLine, const std::string& exePath);

// Value of switch name (e.g. "/OriginExe=") in tail: empty when absent, "TRUE" when the
// name ends the tail; a quoted value runs to the closing quote, otherwise to a blank or "/".
std::string ParamValueIn(const std::string& tail, const std::string& name);

// True when name occurs anywhere in tail (case-insensitive).
bool ParamPresentIn(const std::string& tail, const std::string& name);

// ParamValueIn read as a signed 64-bit number, or defaultValue when it is not one.
std::int64_t ParamIntIn(const std::string& tail, const std::string& name, std::int64_t defaultValue);

// Reads a whole text as a signed 64-bit number: leading spaces, optional sign, decimal
// digits or hex digits after "$", "x" or "0x". False (value untouched) otherwise.
bool TextToInt64(const std::string& text, std::int64_t& value);

}  // namespace kv
