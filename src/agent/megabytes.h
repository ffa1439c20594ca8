// Byte counts as the megabyte texts the questions show ("5.00", "15.0", "0.000").
// No state. Used by the temporary-space and download questions.
#pragma once

#include <string>

namespace kv {

// Negative counts as 0; 1 decimal above 10 MB, 3 below 1 MB, otherwise 2; "." as
// separator, no grouping.
std::string FormatMegabytes(double bytes);

}  // namespace kv
