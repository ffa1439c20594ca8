// Main-window ranking (TAnalizer) and process name matching, with made-up windows.
#include "system/process.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

namespace kv {
namespace {

// Made-up windows are small numbers; owners, titles and visibility live in tables.
WindowRef W(std::uintptr_t n) { return reinterpret_cast<WindowRef>(n); }

// Tests TAnalizer's choice of a process's main window and ProcessNameMatches, using small integers
// cast to WindowRef as windows. The fake WindowFacts callbacks answer from three global tables
// (owner links, titled windows and visible windows), which the Ranking fixture clears before each
// test. Rank collects the given windows into the analyzer, scores them with kFacts and returns the
// best one, which is null when only an untitled, invisible window was collected.
std::map<WindowRef, WindowRef> g_owner;
std::set<WindowRef> g_titled;
std::set<WindowRef> g_visible;

// Walks owner links to the last window with no owner of its own; a window without an owner yields
// nullptr, and g_owner must hold no cycle or the walk never ends.
WindowRef FakeTopOwner(WindowRef window) {
  auto it = g_owner.find(window);
  if (it == g_owner.end()) return nullptr;
  WindowRef o = it->second;
  for (auto next = g_owner.find(o); next != g_owner.end(); next = g_owner.find(o)) o = next->second;
  return o;
}
bool FakeHasTitle(WindowRef window) { return g_titled.count(window) > 0; }
bool FakeIsVisible(WindowRef window) { return g_visible.count(window) > 0; }

const WindowFacts kFacts = {FakeTopOwner, FakeHasTitle, FakeIsVisible};

class Ranking : public ::testing::Test {
 protected:
  void SetUp() override {
    g_owner.clear();
    g_titled.clear();
    g_visible.clear();
    // Each test gets a fresh analyzer for process 77.
    analizer = std::make_unique<TAnalizer>(77);
  }
  WindowRef Rank(std::initializer_list<std::uintptr_t> windows) {
    for (std::uintptr_t w : windows) analizer->Collect(W(w));
    analizer->Score(kFacts);
    return analizer->Best();
  }
  std::unique_ptr<TAnalizer> analizer;  // 20 KB: kept off the test's stack frame
};

TEST_F(Ranking, StartsCleared) {
  EXPECT_EQ(analizer->count, 0);
  EXPECT_EQ(analizer->processId, 77u);
  EXPECT_EQ(analizer->windows[0], nullptr);
  EXPECT_EQ(analizer->scores[TAnalizer::Capacity - 1], 0);
}

TEST_F(Ranking, InvisibleUntitledWindowIsNoMainWindow) {
  EXPECT_EQ(Rank({1}), nullptr);
  EXPECT_EQ(Rank({}), nullptr);
}

TEST_F(Ranking, TitleBeatsVisibility) {
  g_visible.insert(W(1));
  g_titled.insert(W(2));
  EXPECT_EQ(Rank({1, 2}), W(2));
  EXPECT_EQ(analizer->scores[0], 1);
  EXPECT_EQ(analizer->scores[1], 2);
}

TEST_F(Ranking, OwnerOfAChainWinsOverTitledVisibleWindows) {
  // 1 owns 2, 2 owns 3: both count for 1, though 1 is invisible and untitled.
  g_owner[W(2)] = W(1);
  g_owner[W(3)] = W(2);
  g_titled = {W(2), W(3)};
  g_visible = {W(2), W(3)};
  EXPECT_EQ(Rank({3, 2, 1}), W(1));
  // Window 1, collected third, scores 8 from the two windows it tops, beating window 3's 3 (titled
  // 2 plus visible 1).
  EXPECT_EQ(analizer->scores[2], 8);
  EXPECT_EQ(analizer->scores[0], 3);
}

TEST_F(Ranking, OwnersOutsideTheProcessCountForNothing) {
  g_owner[W(1)] = W(9);  // 9 belongs to another process
  g_visible.insert(W(2));
  // Window 9 was never collected, so window 1 gains nothing from its owner and visible window 2
  // wins with 1.
  EXPECT_EQ(Rank({1, 2}), W(2));
}

TEST_F(Ranking, FirstOfEqualScoresWins) {
  g_titled = {W(5), W(6)};
  EXPECT_EQ(Rank({6, 5}), W(6));
}

TEST_F(Ranking, CollectsAtMostCapacityWindows) {
  for (std::uintptr_t i = 1; i <= TAnalizer::Capacity; ++i) EXPECT_TRUE(analizer->Collect(W(i)));
  // Collect refuses once Capacity windows are held, so the titled 99999 is never scored and the
  // visible last window wins.
  EXPECT_FALSE(analizer->Collect(W(99999)));
  EXPECT_EQ(analizer->count, TAnalizer::Capacity);
  g_titled.insert(W(99999));
  g_visible.insert(W(TAnalizer::Capacity));
  analizer->Score(kFacts);
  EXPECT_EQ(analizer->Best(), W(TAnalizer::Capacity));
}

struct MatchCase {
  const char* path;
  const char* shortPath;
  bool fullPathOnly;
  bool matches;
};

class NameMatching : public ::testing::TestWithParam<MatchCase> {};

// Full paths match ignoring case and surrounding blanks; the bare base name matches only when
// fullPathOnly is false, a partial path never does, and shortPath is compared with shortFullName.
TEST_P(NameMatching, FullBaseAndShortNames) {
  ProcessNames names;
  names.fullName = "C:\\Program Files\\Acme\\Product.exe";
  names.baseName = "Product.exe";
  names.shortFullName = "C:\\PROGRA~1\\Acme\\Product.exe";
  const MatchCase& c = GetParam();
  EXPECT_EQ(ProcessNameMatches(names, c.path, c.shortPath, c.fullPathOnly), c.matches) << c.path;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameMatching,
    ::testing::Values(
        MatchCase{"C:\\Program Files\\Acme\\Product.exe", "", true, true},
        MatchCase{"  c:\\program files\\acme\\PRODUCT.EXE ", "", true, true},
        MatchCase{"product.exe", "", false, true},
        MatchCase{"product.exe", "", true, false},
        MatchCase{"D:\\Elsewhere\\Product.exe", "", false, false},
        MatchCase{"C:\\PROGRA~1\\Acme\\Product.exe", "C:\\PROGRA~1\\Acme\\Product.exe", true, true},
        MatchCase{"C:\\Other\\P.exe", "C:\\Other\\P.exe", true, false},
        MatchCase{"Acme\\Product.exe", "", false, false}));

// The full names differ and shortFullName is left unset, so the short-name comparison gives no
// match either.
TEST(NameMatching, UnknownShortFormsNeverMatch) {
  ProcessNames names;
  names.fullName = "C:\\a.exe";
  names.baseName = "a.exe";
  EXPECT_FALSE(ProcessNameMatches(names, "C:\\b.exe", "", true));
}

}  // namespace
}  // namespace kv
