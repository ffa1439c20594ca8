// The plain agent's request pieces: the X_ copy's path, "/WM_MSG=" values, the kept
// "/TRANSIENTx=" text.
#include "agent/agent_requests.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// The "X_" prefix goes before the file name only: the folder part stays in front, and a bare name
// gets the prefix at its start.
TEST(XCopyPathOf, PrefixesTheFileName) {
  EXPECT_EQ(XCopyPathOf("C:\\Apps\\Updater.exe"), "C:\\Apps\\X_Updater.exe");
  EXPECT_EQ(XCopyPathOf("Updater.exe"), "X_Updater.exe");
}

// One parse case: the text that follows "/WM_MSG=" and the window and message numbers it must
// give.
struct LocalMsgCase {
  const char* value;
  std::int64_t window;
  std::int64_t message;
};

class LocalMsgValues : public ::testing::TestWithParam<LocalMsgCase> {};

TEST_P(LocalMsgValues, WindowColonMessage) {
  const LocalMsgRequest r = ParseLocalMsgValue(GetParam().value);
  EXPECT_EQ(r.window, GetParam().window) << GetParam().value;
  EXPECT_EQ(r.message, GetParam().message) << GetParam().value;
}

// A missing or non-numeric part reads as 0, "$" and "x" mark hex ("$10" and "x10" both give 16),
// and a window of 4294967295 must come back whole, not wrapped.
INSTANTIATE_TEST_SUITE_P(Cases, LocalMsgValues,
                         ::testing::Values(LocalMsgCase{"1234:1125", 1234, 1125},
                                           LocalMsgCase{"1234", 1234, 0},
                                           LocalMsgCase{"", 0, 0},
                                           LocalMsgCase{"abc:77", 0, 77},
                                           LocalMsgCase{":5", 0, 5},
                                           LocalMsgCase{"$10:x10", 16, 16},
                                           LocalMsgCase{"4294967295:1124", 4294967295LL, 1124}));

TEST(LocalMsgValues, LoggedWrapped) { EXPECT_EQ(WrappedLocalMsgValue("1234"), ":1234:"); }

// The first two expectations need nothing in this process to have set the text before. The text
// comes back exactly as set, bars included.
TEST(TransientOverrides, KeptAsGiven) {
  EXPECT_FALSE(TransientOverridesGiven());
  EXPECT_EQ(TransientOverridesText(), "");
  SetTransientOverridesText("|ProbeSecondsInterval=60|");
  EXPECT_TRUE(TransientOverridesGiven());
  EXPECT_EQ(TransientOverridesText(), "|ProbeSecondsInterval=60|");
}

}  // namespace
}  // namespace kv
