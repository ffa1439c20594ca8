// Rules of carrying out an update: shut-down methods, the texts of the questions and
// notices, the switch for the update setup and the product's restart command.
#include "agent/perform_update.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Tests the helpers used when carrying out an update: parsing a shut-down method from its setting
// text, and building the download, install, close-request, finish, setup-switch and restart
// strings. Shut-down texts must match exactly, in case and blanks, and any other text, including
// an empty one, falls back to WaitOnly, which still waits; only DontShutDown does not. SampleTexts
// tags each message with its number, so each test can see which parts were chosen and where
// PROG_NAME was replaced.
TEST(ShutDownMethods, TheFiveTextsAreMatchedExactly) {
  const struct {
    const char* text;
    ShutDownMethod method;
    bool waits;
  } cases[] = {
      {"Issue a Message Box", ShutDownMethod::MessageBox, true},
      {"Using WM_CLOSE", ShutDownMethod::Close, true},
      {"Using WM_QUIT", ShutDownMethod::Quit, true},
      {"Using Terminate Process", ShutDownMethod::Terminate, true},
      {"Don't Shut Down", ShutDownMethod::DontShutDown, false},
      {"", ShutDownMethod::WaitOnly, true},
      {"using wm_close", ShutDownMethod::WaitOnly, true},   // case matters
      {"Using WM_CLOSE ", ShutDownMethod::WaitOnly, true},  // so do blanks
      {"Dont Shut Down", ShutDownMethod::WaitOnly, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseShutDownMethod(c.text), c.method);
    EXPECT_EQ(ShutDownWaits(ParseShutDownMethod(c.text)), c.waits);
  }
}

// PROG_NAME appears wherever a test checks replacement; s17 keeps it to show FinishText leaves
// that part unreplaced.
UpdateTexts SampleTexts() {
  UpdateTexts t;
  t.s11 = "[11 PROG_NAME]";
  t.s12 = "[12]";
  t.s13 = "[13 PROG_NAME]";
  t.s14 = "[14 PROG_NAME]";
  t.s15 = "[15 close PROG_NAME]";
  t.s16 = "[16 PROG_NAME done]";
  t.s17 = "[17 restart PROG_NAME?]";
  t.s18 = "[18]";
  t.s19 = "[19]";
  t.s20 = "[20 PROG_NAME]";
  return t;
}

// s11 always comes first; with the second flag clear the first flag picks s12 or s13, with it set
// s18 or s19.
TEST(UpdateTexts, DownloadTextPicksItsSecondPart) {
  const UpdateTexts t = SampleTexts();
  EXPECT_EQ(DownloadText(t, false, false, "App"), "[11 App][12]");
  EXPECT_EQ(DownloadText(t, true, false, "App"), "[11 App][13 App]");
  EXPECT_EQ(DownloadText(t, false, true, "App"), "[11 App][18]");
  EXPECT_EQ(DownloadText(t, true, true, "App"), "[11 App][19]");
}

TEST(UpdateTexts, ProgNameIsReplacedCaseSensitivelyEverywhere) {
  EXPECT_EQ(ReplaceProgName("PROG_NAME, PROG_NAME, prog_name", "X"), "X, X, prog_name");
  EXPECT_EQ(ReplaceProgName("no placeholder", "X"), "no placeholder");
  EXPECT_EQ(ReplaceProgName("PROG_NAME", ""), "");
}

TEST(UpdateTexts, InstallTextIsTheQuestionOrTheForcedNotice) {
  const UpdateTexts t = SampleTexts();
  EXPECT_EQ(InstallText(t, false, "App"), "[14 App]");
  EXPECT_EQ(InstallText(t, true, "App"), "[20 App]");
}

// Only the file name is used, after surrounding blanks and quotes are stripped; an empty path
// leaves the placeholder empty.
TEST(UpdateTexts, CloseRequestNamesTheProgramFile) {
  const UpdateTexts t = SampleTexts();
  EXPECT_EQ(CloseRequestText(t, "C:\\Program Files\\App\\App.exe"), "[15 close App.exe]");
  EXPECT_EQ(CloseRequestText(t, " \"C:\\App\\Run Me.exe\" "), "[15 close Run Me.exe]");
  EXPECT_EQ(CloseRequestText(t, ""), "[15 close ]");
}

TEST(UpdateTexts, FinishTextFillsS16ButNotTheRestartQuestion) {
  const UpdateTexts t = SampleTexts();
  EXPECT_EQ(FinishText(t, "App", false), "[16 App done]");
  EXPECT_EQ(FinishText(t, "App", true), "[16 App done][17 restart PROG_NAME?]");
}

TEST(UpdateSetup, OriginalInfoSwitchQuotesThePath) {
  EXPECT_EQ(OriginalInfoSwitch("C:\\App\\App.info"), "/OriginalInfoFile=\"C:\\App\\App.info\"");
  EXPECT_EQ(OriginalInfoSwitch("C:\\My App\\App.info"),
            "/OriginalInfoFile=\"C:\\My App\\App.info\"");
}

// Blanks and existing quotes around the path are stripped before it gets exactly one pair of
// quotes.
TEST(ProductRestart, ThePathIsAlwaysQuotedOnce) {
  EXPECT_EQ(RestartCommandLine("C:\\Program Files\\App\\App.exe"),
            "\"C:\\Program Files\\App\\App.exe\"");
  EXPECT_EQ(RestartCommandLine("  \"C:\\Program Files\\App\\App.exe\" "),
            "\"C:\\Program Files\\App\\App.exe\"");
  EXPECT_EQ(RestartCommandLine("C:\\App.exe"), "\"C:\\App.exe\"");
}

}  // namespace
}  // namespace kv
