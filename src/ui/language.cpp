// Language table lookups; see language.h.
#include "ui/language.h"

#include <cstdint>
#include <limits>

#include "system/switches.h"
#include "system/text.h"

namespace kv {

// LangIdToName searches this table in order, so when two entries share digits (CROATIAN and
// SERBIAN are both 26), the earlier one wins; names are returned trimmed of the text before '='.
const char LanguageNameTable[] =
    "|AFRIKAANS = 54|ALBANIAN = 28|ARABIC = 01|BASQUE = 45|BELARUSIAN = 35|BULGARIAN = 02"
    "|CATALAN = 03|CHINESE = 04|CROATIAN = 26|CZECH = 05|DANISH = 06|DUTCH = 19|ENGLISH = 09"
    "|ESTONIAN = 37|FAEROESE = 56|FARSI = 41|FINNISH = 11|FRENCH = 12|GERMAN = 07|GREEK = 08"
    "|HEBREW = 13|HUNGARIAN = 14|ICELANDIC = 15|INDONESIAN = 33|ITALIAN = 16|JAPANESE = 17"
    "|KOREAN = 18|LATVIAN = 38|LITHUANIAN = 39|NORWEGIAN = 20|POLISH = 21|PORTUGUESE = 22"
    "|ROMANIAN = 24|RUSSIAN = 25|SERBIAN = 26|SLOVAK = 27|SLOVENIAN = 36|SPANISH = 10"
    "|SWEDISH = 29|THAI = 30|TURKISH = 31|UKRAINIAN = 34|VIETNAMESE = 42"
    "|CHINESE(SIMPLIFIED) = 2052|CHINESE(TRADITIONAL) = 1028|DUTCH(FLEMISH) = 2067"
    "|DUTCH(STANDARD) = 1043|PORTUGUESE(PORTUGAL) = 2070|PORTUGUESE(BRAZIL) = 1046"
    "|SERBIAN(LATIN) = 2074|SERBIAN(CYRILIC) = 3098|";

namespace {

// Process-wide. "*" is non-empty, so a failed choice is not retried until ForgetSelectedLanguage
// clears it.
std::string selectedLanguage;  // empty: not chosen yet; "*": no block fitted

// Built-in English texts, used when the key, the block or the table is missing.
const char* const DefaultTexts[][2] = {
    {"s0", "Kavrin Installation Suite"},
    {"s1", "Extracting Files..."},
    {"s2", "Kavrin will extract files to your Temp Drive (<DRIVE>)<P>"},
    {"s3", "Limited Free Space on your Temp Drive! (<DRIVE>)<P>"},
    {"s4", "<P>Estimated space required on your Temp drive is: <T>  <SPACE_REQ> MB<P>"},
    {"s5", "Free space available on your Temp drive is: <T>  <SPACE_AVAIL> MB<P>"},
    {"s6", "<P>Continue with Setup?<P>"},
    {"s7", "Bad CRC!<P>This indicates that your setup file might be corrupted..."},
    {"s8", "Please insert <B>DISK #<DISK_NUM></B> and press OK to continue"},
    {"s10", "Downloading File..."},
    {"s11", "<b>INTERNET DOWNLOAD</b><p><p>Kavrin will download the Setup File from the "
            "Internet...<p>Please make sure your Internet connection is properly set.<p><p>"
            "Continue with Setup?<p><P>Size: <SIZE> MB<P>"},
    {"s12", "No valid Internet Connection.<p>Can not Download File!"},
    {"BtnText", "|&OK|&Cancel|&Yes|&No|&Abort|&Retry|&Ignore|"},
    {"Error", "Error"},
    {"Attention", "Attention"},
    {"Confirm", "Confirm"},
    {"Charset", "0"},
    {"FontSize", "8"},
    {"FontName", "Tahoma"},
};

// The block named name, or the only block of the table; empty when neither.
std::string BlockNamed(const std::string& table, const std::string& name) {
  // A block's first item is its name. The first block whose trimmed name matches is returned, so a
  // later block with the same name is never reached.
  const int count = ListCount(table);
  for (int i = 0; i < count; ++i) {
    const std::string block = ListItem(table, i, "");
    if (SameTrimmedText(ListItem(block, 0, ""), name)) return block;
  }
  // A one-block table answers every name, so ChooseLanguageBlock returns that block on its first
  // lookup whatever the locale.
  return count == 1 ? ListItem(table, 0, "") : std::string();
}

int IntegerOr(const std::string& text, int defaultValue) {
  std::int64_t value = 0;
  if (!TextToInt64(text, value)) return defaultValue;
  // The text is parsed as 64-bit first so that values past int range fall back instead of
  // wrapping: "3000000000" gives defaultValue, "-5" gives -5.
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
    return defaultValue;
  }
  return static_cast<int>(value);
}

}  // namespace

// ---- Language names -------------------------------------------------------

std::string LangIdToName(int id) {
  // Padded to at least two digits, so 9 searches for "09". The match is a substring of the whole
  // entry, so ENGLISH = 09 is the first entry holding "09".
  const std::string digits = ZeroPad(id, 2);
  const int count = ListCount(LanguageNameTable);
  for (int i = 0; i < count; ++i) {
    const std::string entry = ListItem(LanguageNameTable, i, "");
    const std::size_t equals = entry.find('=');
    // equals > 0 refuses an entry with nothing before '=', so a match never yields an empty name.
    if (entry.find(digits) != std::string::npos && equals != std::string::npos && equals > 0) {
      return Trim(entry.substr(0, equals));
    }
  }
  return "";
}

// ---- Choosing a block -----------------------------------------------------

std::string ChooseLanguageBlock(const std::string& table, int primaryLanguageId) {
  // The locale's name is tried first. Example: id 12 looks for a FRENCH block, and a table without
  // one falls through to English.
  std::string block = BlockNamed(table, LangIdToName(primaryLanguageId));
  // The English fallback goes through the same BlockNamed match, so it is reached only when
  // neither a name match nor a single-block table applied.
  if (block.empty()) block = BlockNamed(table, "English");
  return block.empty() ? std::string("*") : block;
}

const std::string& SelectLanguageOnce(const std::string& table) {
  // Only the first call's table and the thread locale at that moment count; later calls return the
  // stored block even when given another table.
  if (selectedLanguage.empty()) {
    selectedLanguage = ChooseLanguageBlock(table, ThreadPrimaryLanguage());
  }
  return selectedLanguage;
}

const std::string& SelectedLanguage() { return selectedLanguage; }

void ForgetSelectedLanguage() { selectedLanguage.clear(); }

// ---- Looking up -----------------------------------------------------------

std::string LangBlockValue(const std::string& block, const std::string& key,
                           const std::string& defaultValue) {
  // A size of 0 or 1 covers both the empty block (not chosen yet) and "*" (none fitted), so
  // neither is searched as a list.
  if (block.size() <= 1) return defaultValue;
  return ListValue(block, key, defaultValue, "");
}

std::string DefaultLangText(const std::string& key) {
  // Linear scan with both sides upper-cased, so "btntext" finds BtnText; the first match wins.
  for (const auto& entry : DefaultTexts) {
    if (UpperCase(key) == UpperCase(entry[0])) return entry[1];
  }
  return "";
}

std::string LangString(const std::string& table, const std::string& key,
                       const std::string& defaultValue) {
  // The first LangString caller fixes the process's language. A missing key gives defaultValue;
  // DefaultLangText is not consulted here.
  return LangBlockValue(SelectLanguageOnce(table), key, defaultValue);
}

int LangCharset(const std::string& table) {
  // There are two layers of default: "0" when the key is missing, then 0 again when the value is
  // no int, e.g. "abc".
  return IntegerOr(LangString(table, "Charset", "0"), 0);
}

int LangFontSize(const std::string& table) {
  // A FontSize of "12" gives 12; "big" or a missing key gives 8.
  return IntegerOr(LangString(table, "FontSize", "8"), 8);
}

std::string LangFontName(const std::string& table) {
  return LangString(table, "FontName", "Tahoma");
}

}  // namespace kv
