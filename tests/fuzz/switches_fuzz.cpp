// Fuzz target for the command-line switches: the tail after the program's path and
// every switch the stub reads, as values, integers and presence.
#include <cstddef>
#include <cstdint>
#include <string>

#include "system/switches.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(bytes), size);
  const std::string tail = kv::CommandTailOf(line, "C:\\Setup\\Setup.exe");
  for (const char* name : {"/SpanCdLvl=", "/SpanDiskFName1=", "/OriginExe=", "/hide", "/SleepX=",
                           "/DELAY=", "/TRANSIENT=", "/TRANSIENTx=", "/_ZZ=", "/WAIT=", "/STOP=",
                           "/WM_MSG=", "/TEST=", "/"}) {
    (void)kv::ParamValueIn(tail, name);
    (void)kv::ParamPresentIn(tail, name);
    (void)kv::ParamIntIn(tail, name, -1);
  }
  std::int64_t value = 0;
  (void)kv::TextToInt64(line, value);
  return 0;
}
