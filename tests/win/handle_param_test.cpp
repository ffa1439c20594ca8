// Request forwarding from the plain agent to a running X_ copy, played by the product
// test program copied to "X_kvagent.exe", which records the messages it receives.
#include "agent/handle_param_win.h"

#include <gtest/gtest.h>

#include "agent/agent_requests.h"
#include "product_runner.h"
#include "system/log.h"

namespace kv {
namespace {

using kvtest::RunningProduct;

const char kClass[] = ".AutoUpdate.X_kvagent";

class Forwarding : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = kvtest::FreshTempDir("handleparam");
    target = kvtest::CopyProduct(folder, "X_kvagent.exe");
    ASSERT_FALSE(target.empty());
    // Like the X_ agent: a hidden, titled main window that ends only when told to.
    copy = kvtest::StartProduct(target, StartSwitches());
    ASSERT_NE(copy.process, nullptr);
  }
  void TearDown() override { kvtest::EndProduct(copy); }
  virtual std::string StartSwitches() const {
    return "/HIDDEN /CLASS=" + std::string(kClass) + " /TITLE=.AutoUpdate.X_kvagent /MODE=stubborn";
  }

  // What the copy recorded after the "READY" line, once it holds `last` (or after waitMs),
  // then a little longer so that messages posted after it would show too.
  std::string Received(const std::string& last, DWORD waitMs = 5000) {
    kvtest::WaitForText(copy.record, last, waitMs);
    kvtest::WaitForText(copy.record, "never", 300);
    const std::string all = kvtest::ReadWholeFile(copy.record);
    return all.substr(all.find("READY") + 7);
  }

  std::string folder, target;
  RunningProduct copy;
};

TEST_F(Forwarding, LocalMsgWithWindowAndMessage) {
  EXPECT_TRUE(ForwardAgentRequests("/WM_MSG=1234:1125", target, kClass, true));
  EXPECT_EQ(Received("1124 "), "1124 1234 1125\r\n");
}

TEST_F(Forwarding, LocalMsgWithWindowOnly) {
  EXPECT_TRUE(ForwardAgentRequests("/WM_MSG=1234", target, kClass, true));
  EXPECT_EQ(Received("1124 "), "1124 1234 0\r\n");
}

TEST_F(Forwarding, TestZeroNeverAddsAShutdown) {
  EXPECT_TRUE(ForwardAgentRequests("/TEST=0", target, kClass, false));
  EXPECT_EQ(Received("1125 "), "1125 31 0\r\n");
}

TEST_F(Forwarding, TestTwoOnAFreshCopyAddsAShutdown) {
  EXPECT_TRUE(ForwardAgentRequests("/TEST=2", target, kClass, false));
  EXPECT_EQ(Received("1123 "), "1125 31 2\r\n1123 2 0\r\n");
}

TEST_F(Forwarding, TestTwoOnARunningCopyOnlyAsks) {
  EXPECT_TRUE(ForwardAgentRequests("/TEST=2", target, kClass, true));
  EXPECT_EQ(Received("1125 "), "1125 31 2\r\n");
}

TEST_F(Forwarding, StopZero) {
  EXPECT_TRUE(ForwardAgentRequests("/STOP=0", target, kClass, true));
  EXPECT_EQ(Received("1123 "), "1123 0 0\r\n");
}

TEST_F(Forwarding, AllRequestsInTheirOrder) {
  EXPECT_TRUE(ForwardAgentRequests("/TEST=1 /WM_MSG=5:6 /STOP=3", target, kClass, false));
  EXPECT_EQ(Received("1123 2 0"), "1123 3 0\r\n1124 5 6\r\n1125 31 1\r\n1123 2 0\r\n");
}

TEST_F(Forwarding, NothingWithoutRequestsOrWithNegativeValues) {
  EXPECT_FALSE(ForwardAgentRequests("/STOP=-1 /TEST=-5 /OTHER=1", target, kClass, false));
  EXPECT_FALSE(ForwardAgentRequests("/STOP=abc", target, kClass, false));
  EXPECT_EQ(Received("never", 1000), "");
}

TEST_F(Forwarding, OnlyTheCopyAtThatExactPath) {
  // A file of the same name elsewhere, not running: nothing reaches the running copy.
  const std::string other = kvtest::FreshTempDir("handleparam_other");
  const std::string idle = kvtest::CopyProduct(other, "X_kvagent.exe");
  ASSERT_FALSE(idle.empty());
  EXPECT_FALSE(ForwardAgentRequests("/STOP=0 /TEST=1", idle, kClass, false));
  // No file at the target path: nothing is posted either.
  EXPECT_FALSE(ForwardAgentRequests("/STOP=0", other + "X_missing.exe", kClass, false));
  EXPECT_EQ(Received("never", 1000), "");
}

TEST_F(Forwarding, TransientOverridesAreKeptForTheAgent) {
  EXPECT_FALSE(ForwardAgentRequests("/TRANSIENTx=|ProbeSecondsInterval=60|", target, kClass, true));
  EXPECT_TRUE(TransientOverridesGiven());
  EXPECT_EQ(TransientOverridesText(), "|ProbeSecondsInterval=60|");
}

TEST_F(Forwarding, LogLines) {
  const std::string logFile = GetLogFileName();
  DeleteFileA(logFile.c_str());
  SetLogEnabled(true);
  ForwardAgentRequests("/STOP=1 /WM_MSG=77 /TEST=2", target, kClass, true);
  SetLogEnabled(false);
  const std::string log = kvtest::ReadWholeFile(logFile);
  DeleteFileA(logFile.c_str());
  const std::string lines[] = {
      "HandleParamOK() --- Start",
      "PostProcessMessage(wm_ShutDown) to: " + target,
      "PostProcessMessage(wm_LocalMsg) to: " + target + " - :77:",
      "PostProcessMessage(wm_AgentMsg) to: " + target + " - AU_PerformUpdateCycle (2)",
      "HandleParamOK() --- End",
  };
  std::size_t at = 0;
  for (const std::string& line : lines) {
    const std::size_t found = log.find(line + "\r\n", at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << log;
    at = found + line.size();
  }
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// The copy shows a question box (visible, titled, unowned) beside its hidden main
// window: the requests still reach the main window, found by its class.
class ForwardingWithABox : public Forwarding {
 protected:
  std::string StartSwitches() const override { return Forwarding::StartSwitches() + " /BOX"; }
};

TEST_F(ForwardingWithABox, RequestsReachTheMainWindowNotTheBox) {
  EXPECT_TRUE(ForwardAgentRequests("/TEST=1 /WM_MSG=5:6 /STOP=3", target, kClass, true));
  EXPECT_EQ(Received("1125 "), "1123 3 0\r\n1124 5 6\r\n1125 31 1\r\n");
}

TEST_F(ForwardingWithABox, NothingForAnotherClass) {
  EXPECT_FALSE(ForwardAgentRequests("/STOP=0", target, ".AutoUpdate.X_other", true));
  EXPECT_EQ(Received("never", 1000), "");
}

}  // namespace
}  // namespace kv
