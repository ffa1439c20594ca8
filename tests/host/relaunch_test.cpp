// The hand-over to the X_ copy: the switches that travel to its command line and when a
// copy is started.
#include "startup/relaunch.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(XAgentSwitches, TransientThenDelayEachOnlyWhenGiven) {
  const struct {
    const char* tail;
    const char* switches;
  } cases[] = {
      {"", ""},
      {"/TEST=2", ""},
      {"/TRANSIENT=|1|255|", " /TRANSIENTx=|1|255|"},
      {"/DELAY=30", " /SleepX=30"},
      // Order on the copy's line is fixed, whatever the order given.
      {"/DELAY=30 /TRANSIENT=|0|", " /TRANSIENTx=|0| /SleepX=30"},
      {"/_ZZ=99 /WAIT=10 /TRANSIENT=|255|255|255|255|255|255|255|255|",
       " /TRANSIENTx=|255|255|255|255|255|255|255|255|"},
      {"/transient=|1| /delay=5", " /TRANSIENTx=|1| /SleepX=5"},
      {"/TRANSIENT= /DELAY=7", " /TRANSIENTx= /SleepX=7"},
  };
  for (const auto& c : cases) EXPECT_EQ(XAgentSwitches(c.tail), c.switches) << c.tail;
}

TEST(ShouldStartXCopy, OnlyRestartStartsBesideARunningCopy) {
  EXPECT_TRUE(ShouldStartXCopy(false, ""));
  EXPECT_TRUE(ShouldStartXCopy(false, "1"));
  EXPECT_TRUE(ShouldStartXCopy(true, "99"));
  EXPECT_FALSE(ShouldStartXCopy(true, ""));
  EXPECT_FALSE(ShouldStartXCopy(true, "099"));
  EXPECT_FALSE(ShouldStartXCopy(true, "98"));
}

}  // namespace
}  // namespace kv
