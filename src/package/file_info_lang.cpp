// The language getters of TGFileInfo: lookups in the process's chosen block (see
// ui/language.h), which the first lookup on any descriptor picks from that one's table.
#include "package/file_info.h"
#include "ui/language.h"

namespace kv {

std::string TGFileInfo::GetLangString(const std::string& key, const std::string& defaultValue) const {
  return LangString(languageTable_, key, defaultValue);
}

int TGFileInfo::GetLangCharset() const { return LangCharset(languageTable_); }

int TGFileInfo::GetLangFontSize() const { return LangFontSize(languageTable_); }

std::string TGFileInfo::GetLangFontName() const { return LangFontName(languageTable_); }

}  // namespace kv
