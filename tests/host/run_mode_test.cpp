/*
 * Tests how ChooseRunMode picks a run mode from StartFacts and how the main and X_ window class
 * names are built from the same facts. For an agent run, the agent name is compared with the
 * executable's file name, ignoring case and surrounding blanks, and an X_ prefix on that file name
 * marks the copy. The relaunch flag and the span CD level pick the CD cases. Agent runs get
 * ".AutoUpdate." plus the file name up to its first dot, other runs use the whole path. Over-long
 * names are shortened by FittingClassName to at most 255 characters.
 */
#include "startup/run_mode.h"

#include <gtest/gtest.h>

#include "system/text.h"

namespace kv {
namespace {

// Sets only isAgent, agentName and exePath; every other field keeps its StartFacts default, so
// relaunch and span level play no part here.
StartFacts Agent(const std::string& exePath, const std::string& agentName) {
  StartFacts facts;
  facts.isAgent = true;
  facts.agentName = agentName;
  facts.exePath = exePath;
  return facts;
}

// The trailing blank in "updater.exe " and the leading one in " Updater.exe" are ignored, and so
// is case, so "x_UPDATER.EXE" still counts as the X_ copy of Updater.exe.
TEST(RunMode, AgentNamesIgnoreBlanksAndCase) {
  StartFacts plain = Agent("C:\\Prog\\Updater.exe", "updater.exe ");
  EXPECT_TRUE(IsPlainAgent(plain));
  EXPECT_FALSE(IsXAgent(plain));
  EXPECT_EQ(ChooseRunMode(plain), RunMode::PlainAgent);

  StartFacts copy = Agent("C:\\Prog\\x_UPDATER.EXE", " Updater.exe");
  EXPECT_TRUE(IsXAgent(copy));
  EXPECT_EQ(ChooseRunMode(copy), RunMode::XAgent);
}

// An agent whose file name matches neither the agent name nor its X_ form falls back to the main
// window, yet its class name is still formed from its own file name.
TEST(RunMode, AgentWithAnotherNameRunsInTheMainWindow) {
  StartFacts renamed = Agent("C:\\Prog\\Other.exe", "Updater.exe");
  EXPECT_EQ(ChooseRunMode(renamed), RunMode::MainWindow);
  EXPECT_EQ(MainClassNameFor(renamed), ".AutoUpdate.Other");
}

// With isAgent false, a matching name changes nothing: the mode is MainWindow and the class name
// is the whole executable path, not the ".AutoUpdate." form.
TEST(RunMode, AgentFlagDecidesEvenWithAMatchingName) {
  StartFacts setup = Agent("C:\\Prog\\Updater.exe", "Updater.exe");
  setup.isAgent = false;
  EXPECT_EQ(ChooseRunMode(setup), RunMode::MainWindow);
  EXPECT_EQ(MainClassNameFor(setup), "C:\\Prog\\Updater.exe");
}

// Only a relaunch with level 1 gives CdRelaunch; level 2 with a relaunch runs the main window but
// counts as second level, while level 3 and a level 1 without a relaunch count as neither.
TEST(RunMode, CdLevels) {
  struct Case {
    bool relaunch;
    std::int64_t level;
    RunMode mode;
    bool second;
  } cases[] = {
      {true, 1, RunMode::CdRelaunch, false},
      {true, 2, RunMode::MainWindow, true},
      {true, 3, RunMode::MainWindow, false},  // neither level: an ordinary setup
      {false, 1, RunMode::MainWindow, false},
  };
  for (const Case& c : cases) {
    StartFacts facts;
    facts.exePath = "E:\\Setup.exe";
    facts.relaunchFromTemp = c.relaunch;
    facts.spanCdLevel = c.level;
    EXPECT_EQ(ChooseRunMode(facts), c.mode) << c.relaunch << " " << c.level;
    EXPECT_EQ(IsCdSecondLevel(facts), c.second) << c.level;
  }
}

TEST(RunMode, ClassNames) {
  EXPECT_EQ(MainClassNameFor(Agent("C:\\P\\X_Updater.exe", "Updater.exe")), ".AutoUpdate.X_Updater");
  // The name part stops at the first dot, so "Up.date.exe" gives ".AutoUpdate.Up"; XClassNameFor
  // puts X_ before the agent's name in the same way.
  EXPECT_EQ(MainClassNameFor(Agent("C:\\P\\Up.date.exe", "x")), ".AutoUpdate.Up");
  EXPECT_EQ(XClassNameFor("Updater.exe"), ".AutoUpdate.X_Updater");
}

// A setup deep in folders: its path is too long for a class name, which then must
// still fit, stay the same for the same file in any case, and differ between files.
TEST(RunMode, ClassNamesOfDeepPathsFit) {
  // The two paths differ only in their file names, so a shortened name that kept only a leading
  // part would make them equal, and the last check of this block would fail.
  const std::string deep = "C:\\" + std::string(240, 'a') + "\\Setup.exe";
  const std::string other = "C:\\" + std::string(240, 'a') + "\\Setup2.exe";
  StartFacts setup;
  setup.exePath = deep;
  const std::string name = MainClassNameFor(setup);
  EXPECT_LE(name.size(), 255u);
  EXPECT_EQ(name.substr(0, 200), deep.substr(0, 200));
  // The name of the upper-cased path must equal the upper-cased name, so whatever the shortening
  // derives from the path may differ only in the case of its letters.
  setup.exePath = UpperCase(deep);
  EXPECT_EQ(MainClassNameFor(setup), UpperCase(name));
  setup.exePath = other;
  EXPECT_NE(MainClassNameFor(setup), name);

  // Lengths up to 255 come back unchanged; from 256 on the text is replaced, and even a
  // 4000-character path yields at most 255 characters.
  struct Case { std::size_t length; bool kept; } cases[] = {{254, true}, {255, true}, {256, false},
                                                           {4000, false}};
  for (const Case& c : cases) {
    const std::string path(c.length, 'p');
    EXPECT_EQ(FittingClassName(path) == path, c.kept) << c.length;
    EXPECT_LE(FittingClassName(path).size(), 255u) << c.length;
  }
  // 300 letters plus ".exe" make 304 characters, so the X_ name has to be shortened as well.
  const std::string longAgent = std::string(300, 'g') + ".exe";
  EXPECT_LE(XClassNameFor(longAgent).size(), 255u);
  // The X_ copy's own class is the one the plain agent looks for.
  EXPECT_EQ(MainClassNameFor(Agent("C:\\P\\X_" + longAgent, longAgent)), XClassNameFor(longAgent));
}

}  // namespace
}  // namespace kv
