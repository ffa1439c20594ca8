// Language table: language names, the choice of block, key lookup and defaults.
#include "ui/language.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "package/file_info.h"
#include "package/package_writer.h"
#include "system/text.h"

namespace kv {
namespace {

// Locale id used below for German, the same id that LangIdToName names "GERMAN".
constexpr int kGerman = 7;

TEST(LangIdToName, NamesAndContainment) {
  const struct {
    int id;
    const char* name;
  } cases[] = {
      {9, "ENGLISH"},     {7, "GERMAN"},  {12, "FRENCH"},
      {26, "CROATIAN"},   // shared with SERBIAN; the first entry wins
      {54, "AFRIKAANS"},  {1, "ARABIC"},  {42, "VIETNAMESE"},
      {52, "CHINESE(SIMPLIFIED)"},  // "52" only occurs inside 2052
      {43, "DUTCH(STANDARD)"},      // inside 1043
      {2052, "CHINESE(SIMPLIFIED)"}, {3098, "SERBIAN(CYRILIC)"},
      {99, ""},           {0, ""},
      {205, "CHINESE(SIMPLIFIED)"},  // "205" occurs inside 2052
  };
  // Lookup works by containment: 52 and 205 both find the entry for 2052, 26 finds the first of
  // the two entries that share it, and 99 and 0 find nothing and give an empty name.
  for (const auto& c : cases) EXPECT_EQ(LangIdToName(c.id), c.name) << c.id;
  // The table is expected to hold exactly 51 entries; adding or removing a language means updating
  // this count.
  EXPECT_EQ(ListCount(LanguageNameTable), 51);
}

// "#" opens the table and follows every block, so the first and last characters match, which
// ChooseLanguageBlock requires before it sees any blocks.
std::string Table(const std::vector<std::string>& blocks) {
  std::string table = "#";
  for (const std::string& block : blocks) table += block + "#";
  return table;
}

TEST(ChooseLanguageBlock, ByLocaleOnlyBlockOrEnglish) {
  const std::string english = "|English|s0=Setup|";
  const std::string german = "|German|s0=Installation|";
  const std::string french = "|French|s0=Installation FR|";
  const std::string spacedGerman = "| german |s0=Einrichtung|";
  const struct {
    std::string table;
    int language;
    std::string block;
  } cases[] = {
      {Table({english, german}), kGerman, german},
      {Table({english, french}), kGerman, english},
      {Table({french}), kGerman, french},  // the only block, whatever its name
      {Table({french, spacedGerman}), kGerman, spacedGerman},
      {Table({german, english}), 9, english},
      {Table({french, german}), 16, "*"},  // no match, two blocks, no English
      {"", kGerman, "*"},
      {"#|German|s0=x|", kGerman, "*"},  // first and last characters differ: no blocks
  };
  // Order of choice: the block named for the locale (name trimmed, case ignored), else the only
  // block, else English, else "*" for none.
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseLanguageBlock(c.table, c.language), c.block) << c.table;
  }
}

TEST(LangBlockValue, KeyCaseSpacingAndEmptyValues) {
  const std::string block = "|English| s0 = My Setup|s1=|FONTNAME=Arial|Charset=177|BtnText=x|";
  const struct {
    const char* key;
    const char* value;
  } cases[] = {
      {"s0", " My Setup"},   // one space after the separator and before "=" are dropped
      {"S0", " My Setup"},
      {"s1", ""},            // empty stays empty, not the default
      {"FontName", "Arial"}, {"charset", "177"},
      {"s2", "default"},     // missing key
      {"s", "default"},      // keys match whole: "s=" is not in the block
      {"s0=", " My Setup"},  // a key may carry its "="
  };
  // Keys match whole and without regard to case, and an empty value is returned as empty, so a
  // present but blank entry differs from a missing one.
  for (const auto& c : cases) EXPECT_EQ(LangBlockValue(block, c.key, "default"), c.value) << c.key;
  // Both the "*" that ChooseLanguageBlock gives for no match and an empty block fall back to the
  // default.
  EXPECT_EQ(LangBlockValue("*", "s0", "default"), "default");
  EXPECT_EQ(LangBlockValue("", "s0", "default"), "default");
}

// Default keys are matched without regard to case ("fontname" finds Tahoma), and an unknown key
// gives an empty string.
TEST(DefaultLangText, EnglishDefaults) {
  EXPECT_EQ(DefaultLangText("s0"), "Kavrin Installation Suite");
  EXPECT_EQ(DefaultLangText("s8"), "Please insert <B>DISK #<DISK_NUM></B> and press OK to continue");
  EXPECT_EQ(DefaultLangText("BtnText"), StandardButtons);
  EXPECT_EQ(DefaultLangText("fontname"), "Tahoma");
  EXPECT_EQ(DefaultLangText("s9"), "");  // there is no s9
}

// The process-wide choice: made once, from the table of the first lookup.
class SelectedLanguageTest : public ::testing::Test {
 protected:
  // The selection is process-wide, so it is cleared both before and after each test to keep one
  // test's choice out of the next.
  void SetUp() override { ForgetSelectedLanguage(); }
  void TearDown() override { ForgetSelectedLanguage(); }
};

TEST_F(SelectedLanguageTest, ChosenOnceAndKeptForOtherTables) {
  const std::string own = Table({"|English|s0=Own setup|FontSize=10|", "|German|s0=Eigenes|"});
  const std::string downloaded = Table({"|French|s10=Telechargement|"});
  // An empty selection means no lookup has chosen a block yet.
  EXPECT_EQ(SelectedLanguage(), "");
  // The host answers English for the thread locale.
  EXPECT_EQ(LangString(own, "s0", "d"), "Own setup");
  // The first lookup stores the whole chosen block, and later lookups use it whatever table they
  // are given.
  EXPECT_EQ(SelectedLanguage(), "|English|s0=Own setup|FontSize=10|");
  // The downloaded file's own French block is not consulted.
  EXPECT_EQ(LangString(downloaded, "s10", "Downloading File..."), "Downloading File...");
  // The 10 comes from the English block chosen earlier; the downloaded table has no FontSize at
  // all.
  EXPECT_EQ(LangFontSize(downloaded), 10);
}

TEST_F(SelectedLanguageTest, NoBlockGivesDefaults) {
  const std::string table = Table({"|French|s0=a|", "|German|s0=b|"});
  EXPECT_EQ(LangString(table, "s0", "Kavrin Installation Suite"), "Kavrin Installation Suite");
  // No locale match, two blocks and no English: the selection becomes "*" and every getter falls
  // back, giving charset 0, font size 8 and font name Tahoma.
  EXPECT_EQ(SelectedLanguage(), "*");
  EXPECT_EQ(LangCharset(table), 0);
  EXPECT_EQ(LangFontSize(table), 8);
  EXPECT_EQ(LangFontName(table), "Tahoma");
}

TEST_F(SelectedLanguageTest, FontValuesThatAreNotNumbers) {
  const struct {
    const char* entries;
    int charset;
    int fontSize;
  } cases[] = {
      {"Charset=177|FontSize=12|", 177, 12},
      {"Charset=abc|FontSize=1x|", 0, 8},
      {"Charset=|FontSize=|", 0, 8},
      {"Charset=99999999999|FontSize=-3|", 0, -3},
  };
  // Non-numeric or empty values give the defaults 0 and 8; a charset too large to parse gives 0,
  // while a negative font size is returned as written.
  for (const auto& c : cases) {
    // Cleared per case, since otherwise the first case's block would stay selected for the rest.
    ForgetSelectedLanguage();
    const std::string table = Table({std::string("|English|") + c.entries});
    EXPECT_EQ(LangCharset(table), c.charset) << c.entries;
    EXPECT_EQ(LangFontSize(table), c.fontSize) << c.entries;
  }
}

TEST_F(SelectedLanguageTest, DescriptorGettersReadThePackageTable) {
  PackagePlan plan;
  // The stub is 1024 filler bytes with "MZ" at offset 0 and "PE" at offset 256.
  plan.stub.assign(1024, '\xCC');
  plan.stub.replace(0, 2, "MZ");
  plan.stub.replace(256, 2, "PE");
  std::string error;
  ASSERT_TRUE(BuildLanguageTable({{"English", {{"s0", "Setup of Demo"}, {"s1", ""},
                                               {"FONTNAME", "Arial"}, {"Charset", "178"}}}},
                                 plan.languageTable, error))
      << error;
  // The process id keeps test runs in parallel processes from writing the same file.
  const std::string path = "/tmp/kv_language_test_" + std::to_string(getpid()) + ".exe";
  std::vector<std::string> volumes;
  ASSERT_TRUE(WritePackage(plan, path, volumes, error)) << error;
  const TGFileInfo info(path);
  // The file is gone before any getter is called, so the descriptor must already have read the
  // language table when it was constructed.
  std::remove(path.c_str());

  EXPECT_EQ(info.GetLangString("s0", "Kavrin Installation Suite"), "Setup of Demo");
  // The stored value is empty and stays empty rather than taking the default.
  EXPECT_EQ(info.GetLangString("s1", "Extracting Files..."), "");
  EXPECT_EQ(info.GetLangString("Error", "Error"), "Error");
  EXPECT_EQ(info.GetLangFontName(), "Arial");
  EXPECT_EQ(info.GetLangCharset(), 178);
  // No FontSize entry was written, so the default 8 is returned.
  EXPECT_EQ(info.GetLangFontSize(), 8);
}

TEST_F(SelectedLanguageTest, DescriptorWithoutPackageGivesDefaults) {
  // A path that does not exist gives the same defaults as a table with no usable block.
  const TGFileInfo info("/nonexistent/kv_language_test.exe");
  EXPECT_EQ(info.GetLangString("s0", "Kavrin Installation Suite"), "Kavrin Installation Suite");
  EXPECT_EQ(info.GetLangFontName(), "Tahoma");
  EXPECT_EQ(info.GetLangFontSize(), 8);
  EXPECT_EQ(info.GetLangCharset(), 0);
}

}  // namespace
}  // namespace kv
