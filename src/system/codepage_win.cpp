// Lead-byte test of the system's ANSI code page, for the path-text helpers.
#include <windows.h>

#include "system/text.h"

namespace kv {

bool IsDbcsLeadByte(unsigned char ch) { return IsDBCSLeadByte(ch) != FALSE; }

}  // namespace kv
