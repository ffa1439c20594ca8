// The plain agent's forwarding of its request switches ("/STOP=", "/WM_MSG=", "/TEST=",
// "/TRANSIENTx=") to the running X_ copy, by posting to that copy's main window.
// No state of its own (the override text is kept in agent_requests.h). Used by DoRunStubWin.
#pragma once

#include <string>

namespace kv {

// Forwards the requests of this process's command line to the X_ copy beside it.
// xWasRunning: the X_ copy ran already when this process started. True when anything
// was posted.
bool HandleParamOK(bool xWasRunning);

// The same for a given command tail, X_ copy path and the class of its main window.
bool ForwardAgentRequests(const std::string& commandTail, const std::string& targetPath,
                          const std::string& className, bool xWasRunning);

}  // namespace kv
