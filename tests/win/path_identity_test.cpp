// Names compared as the file system resolves them: the check that keeps names from an
// INFO file away from the agent's own files (8.3 aliases, trailing dots, case).
#include "system/path_identity_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "support/test_programs.h"
#include "system/files_win.h"

namespace kv {
namespace {

TEST(PathIdentity, AliasesOfAFileResolveToIt) {
  const std::string dir = kvtest::FreshTempDir("pathid");
  const std::string original = dir + "Product.original";
  ASSERT_TRUE(WriteStringToFile(original, "[OriginalSetup]\r\n"));
  ASSERT_TRUE(WriteStringToFile(dir + "Other.original", "x"));
  char shortPath[MAX_PATH] = {};
  ASSERT_GT(GetShortPathNameA(original.c_str(), shortPath, MAX_PATH), 0u);
  ASSERT_NE(std::string(shortPath), original);  // an 8.3 alias such as PRODUC~1.ORI

  const std::string same[] = {shortPath, dir + "product.ORIGINAL", dir + "Product.original.",
                              dir + "Product.original . ", dir + ".\\Product.original"};
  for (const std::string& name : same) EXPECT_TRUE(SameResolvedPath(name, original)) << name;
  const std::string other[] = {dir + "Other.original", dir + "Product.original2",
                               dir + "Product", ""};
  for (const std::string& name : other) EXPECT_FALSE(SameResolvedPath(name, original)) << name;
}

}  // namespace
}  // namespace kv
