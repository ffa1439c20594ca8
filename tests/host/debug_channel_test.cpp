/*
 * Checks the debug channel through a sink that stores each piece it is handed. Lines end in CR LF
 * and reach the sink in pieces of at most 128 bytes. A trace line starts with the process id text.
 * Text written while no sink is set is dropped, not kept for the next sink.
 */
#include "system/debug_channel.h"

#include <gtest/gtest.h>

#include <vector>

namespace kv {
namespace {

std::vector<std::string> pieces;
void Capture(const char* piece, std::size_t length) { pieces.emplace_back(piece, length); }

// Every test starts with an empty pieces list and Capture installed. TearDown removes the sink so
// no later test writes into the list.
struct DebugChannel : ::testing::Test {
  void SetUp() override {
    pieces.clear();
    SetDebugSink(Capture);
  }
  void TearDown() override { SetDebugSink(nullptr); }
};

// The 300 bytes plus CR LF make 302, split as 128, 128 and 46, so the line end travels in the last
// piece.
TEST_F(DebugChannel, LongLineArrivesInPiecesOf128) {
  DebugLine(std::string(300, 'a'));
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0], std::string(128, 'a'));
  EXPECT_EQ(pieces[1], std::string(128, 'a'));
  EXPECT_EQ(pieces[2], std::string(44, 'a') + "\r\n");
}

TEST_F(DebugChannel, EachLineIsFlushedAndAnEmptyLineIsCrLf) {
  DebugLine("one");
  DebugLine("");
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], "one\r\n");
  EXPECT_EQ(pieces[1], "\r\n");
}

TEST_F(DebugChannel, TraceBeginsWithTheProcessId) {
  DebugTrace(" ==== x");
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0], ProcessIdText() + " ==== x\r\n");
}

// The flush with no sink set must empty the buffer. Otherwise "lost" would come out ahead of
// "kept" once Capture returns.
TEST_F(DebugChannel, NoSinkDiscardsAndEmptiesTheBuffer) {
  SetDebugSink(nullptr);
  DebugWrite("lost");
  DebugFlush();
  SetDebugSink(Capture);
  DebugLine("kept");
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0], "kept\r\n");
}

}  // namespace
}  // namespace kv
