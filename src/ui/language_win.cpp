// The locale query behind the choice of the language block (see language.h).
#include <windows.h>

#include "ui/language.h"

namespace kv {

int ThreadPrimaryLanguage() {
  // Under Wine the thread locale follows LANG / LC_ALL.
  const int primary = PRIMARYLANGID(LANGIDFROMLCID(GetThreadLocale()));
  return primary != 0 ? primary : LANG_ENGLISH;
}

}  // namespace kv
