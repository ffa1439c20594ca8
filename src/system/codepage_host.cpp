// Host stand-in for the ANSI code page: a single-byte code page has no lead bytes.
#include "system/text.h"

namespace kv {

bool IsDbcsLeadByte(unsigned char) { return false; }

}  // namespace kv
