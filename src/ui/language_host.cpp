// Host stand-in for the locale query: the host tools always read the English block.
#include "ui/language.h"

namespace kv {

int ThreadPrimaryLanguage() { return 9; }

}  // namespace kv
