/*
 * Runs the debug channel against a viewer program started for the test. The viewer writes each
 * piece it receives to a file as a record of level, length and bytes, and signals through ".ready"
 * and ".stop" files placed next to that file. A 300-character line must arrive as pieces of at
 * most 128 characters, with the line end added to the last piece, each carrying the level 2 set
 * for the suite. Without a viewer window, tracing must still return quickly.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "support/test_programs.h"
#include "system/debug_channel.h"
#include "system/debug_channel_win.h"

namespace {

struct Piece {
  unsigned level;
  std::string text;
};

// Parses the viewer's records: "<level> <length>\n<bytes>\n" each.
std::vector<Piece> ReadPieces(const std::string& path) {
  std::string data = kvtest::ReadWholeFile(path);
  std::vector<Piece> pieces;
  std::size_t pos = 0;
  while (pos < data.size()) {
    std::size_t eol = data.find('\n', pos);
    if (eol == std::string::npos) break;
    unsigned level = 0, length = 0;
    if (sscanf(data.substr(pos, eol - pos).c_str(), "%u %u", &level, &length) != 2) break;
    pieces.push_back({level, data.substr(eol + 1, length)});
    // The next record starts after the header's newline, the length bytes and the newline that
    // closes them.
    pos = eol + 1 + length + 1;
  }
  return pieces;
}

class DebugChannelWin : public ::testing::Test {
 protected:
  // Runs once for the suite, before any test sends, and level 2 is the level every received piece
  // must carry.
  static void SetUpTestSuite() {
    kv::InitDebugChannel();
    kv::SetDebugLevel(2);
  }
};

TEST_F(DebugChannelWin, ViewerReceivesLongLineInThreePieces) {
  std::string dir = kvtest::FreshTempDir("debug");
  std::string out = dir + "pieces.txt";
  HANDLE viewer = kvtest::StartProgram("\"" + kvtest::TestProgram("debug_viewer") + "\" \"" + out + "\" 30");
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(kvtest::WaitForFile(out + ".ready", 15000));

  kv::DebugLine(std::string(300, 'x'));
  kvtest::WriteWholeFile(out + ".stop", "");
  WaitForSingleObject(viewer, 10000);
  CloseHandle(viewer);

  std::vector<Piece> pieces = ReadPieces(out);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].text, std::string(128, 'x'));
  EXPECT_EQ(pieces[1].text, std::string(128, 'x'));
  // 300 = 128 + 128 + 44, with CR LF added to the last piece.
  EXPECT_EQ(pieces[2].text, std::string(44, 'x') + "\r\n");
  for (const Piece& piece : pieces) EXPECT_EQ(piece.level, 2u);
}

TEST_F(DebugChannelWin, NoViewerBreaksNothing) {
  // With no window of that class, the 50 calls have no viewer to reach, and finishing them within
  // two seconds shows that sending does not wait for one.
  ASSERT_EQ(FindWindowA(".KDebug.", nullptr), nullptr);
  DWORD start = GetTickCount();
  for (int i = 0; i < 50; ++i) kv::DebugTrace(" ==== nobody listens " + std::to_string(i));
  EXPECT_LT(GetTickCount() - start, 2000u);
}

}  // namespace
