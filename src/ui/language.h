// The language table of a package: language names for locale ids, the choice of one
// block per process, key lookup with built-in English defaults and the font settings.
// State: SelectedLanguage, the block chosen on the first lookup (kept for the process).
// Used by start-up (caption, box font), the setup run, disk spanning and the web stub.
#pragma once

#include <string>

namespace kv {

// ---- Language names -------------------------------------------------------
// 51 entries "NAME = number": 43 primary language ids, then 8 full language ids.
extern const char LanguageNameTable[];

// Upper-case name for a primary language id ("ENGLISH" for 9); the first entry whose
// text contains the id's digits (at least two) counts, so 52 gives CHINESE(SIMPLIFIED).
// Empty when no entry contains them.
std::string LangIdToName(int id);

// ---- Choosing a block -----------------------------------------------------
// The block of table named after the primary language id (trimmed, any case); the
// only block when the table has one; else the "English" block; else "*".
std::string ChooseLanguageBlock(const std::string& table, int primaryLanguageId);

// Primary language id of the calling thread's locale; 9 (English) when there is none.
// Platform side: language_win.cpp asks the system, language_host.cpp answers 9.
int ThreadPrimaryLanguage();

// The process's block: chosen from table on the first call, the same block ever after.
const std::string& SelectLanguageOnce(const std::string& table);
// The chosen block, "*" when none fitted, empty before the first lookup.
const std::string& SelectedLanguage();
// Forgets the choice so that a test can make another one.
void ForgetSelectedLanguage();

// ---- Looking up -----------------------------------------------------------
// Value of key in block by the list-value rules; defaultValue when the block is "*"
// or empty or lacks the key; an empty value stays empty.
std::string LangBlockValue(const std::string& block, const std::string& key,
                           const std::string& defaultValue);
// Built-in English text of a key (s0-s12, BtnText, Error, ..., FontName); empty if unknown.
std::string DefaultLangText(const std::string& key);

// Values of the process's block for the table given (chosen on first use).
std::string LangString(const std::string& table, const std::string& key,
                       const std::string& defaultValue);
int LangCharset(const std::string& table);     // "Charset", 0 when missing or not a number
int LangFontSize(const std::string& table);    // "FontSize", 8 when missing or not a number
std::string LangFontName(const std::string& table);  // "FontName", "Tahoma" when missing

}  // namespace kv
