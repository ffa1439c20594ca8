#include "startup/run_mode.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

StartFacts Agent(const std::string& exePath, const std::string& agentName) {
  StartFacts facts;
  facts.isAgent = true;
  facts.agentName = agentName;
  facts.exePath = exePath;
  return facts;
}

TEST(RunMode, AgentNamesIgnoreBlanksAndCase) {
  StartFacts plain = Agent("C:\\Prog\\Updater.exe", "updater.exe ");
  EXPECT_TRUE(IsPlainAgent(plain));
  EXPECT_FALSE(IsXAgent(plain));
  EXPECT_EQ(ChooseRunMode(plain), RunMode::PlainAgent);

  StartFacts copy = Agent("C:\\Prog\\x_UPDATER.EXE", " Updater.exe");
  EXPECT_TRUE(IsXAgent(copy));
  EXPECT_EQ(ChooseRunMode(copy), RunMode::XAgent);
}

TEST(RunMode, AgentWithAnotherNameRunsInTheMainWindow) {
  StartFacts renamed = Agent("C:\\Prog\\Other.exe", "Updater.exe");
  EXPECT_EQ(ChooseRunMode(renamed), RunMode::MainWindow);
  EXPECT_EQ(MainClassNameFor(renamed), ".AutoUpdate.Other");
}

TEST(RunMode, AgentFlagDecidesEvenWithAMatchingName) {
  StartFacts setup = Agent("C:\\Prog\\Updater.exe", "Updater.exe");
  setup.isAgent = false;
  EXPECT_EQ(ChooseRunMode(setup), RunMode::MainWindow);
  EXPECT_EQ(MainClassNameFor(setup), "C:\\Prog\\Updater.exe");
}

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
  EXPECT_EQ(MainClassNameFor(Agent("C:\\P\\Up.date.exe", "x")), ".AutoUpdate.Up");
  EXPECT_EQ(XClassNameFor("Updater.exe"), ".AutoUpdate.X_Updater");
}

}  // namespace
}  // namespace kv
