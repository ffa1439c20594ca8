#include "package/execution_level.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

// A manifest as the stub carries it, inside some bytes of an image.
std::string Image(const std::string& levelField) {
  return std::string("MZ\0\0code", 8) + "<requestedExecution" + "Level level=\"" + levelField +
         "uiAccess=\"false\"/>" + std::string("\0tail", 5);
}

TEST(ExecutionLevel, NamesParseBack) {
  for (ExecutionLevel level : {ExecutionLevel::RequireAdministrator,
                               ExecutionLevel::HighestAvailable, ExecutionLevel::AsInvoker}) {
    ExecutionLevel parsed = ExecutionLevel::RequireAdministrator;
    ASSERT_TRUE(ParseExecutionLevel(ExecutionLevelName(level), parsed));
    EXPECT_EQ(parsed, level);
  }
  ExecutionLevel parsed = ExecutionLevel::AsInvoker;
  EXPECT_TRUE(ParseExecutionLevel(" HIGHESTAVAILABLE ", parsed));
  EXPECT_EQ(parsed, ExecutionLevel::HighestAvailable);
  for (const char* bad : {"", "admin", "requireAdministrator2", "asInvoker uiAccess"})
    EXPECT_FALSE(ParseExecutionLevel(bad, parsed)) << bad;
}

// Every rewrite keeps the image's length and everything around the field.
TEST(ExecutionLevel, RewrittenInPlace) {
  const std::string original = Image("requireAdministrator\"     ");
  for (ExecutionLevel level : {ExecutionLevel::AsInvoker, ExecutionLevel::HighestAvailable,
                               ExecutionLevel::RequireAdministrator}) {
    std::string image = original;
    ASSERT_TRUE(WriteExecutionLevel(image, level));
    EXPECT_EQ(image.size(), original.size());
    ExecutionLevel read = ExecutionLevel::RequireAdministrator;
    ASSERT_TRUE(ReadExecutionLevel(image, read));
    EXPECT_EQ(read, level);
    const std::string field = std::string("level=\"") + ExecutionLevelName(level) + "\"";
    EXPECT_NE(image.find(field), std::string::npos);
    EXPECT_EQ(image.substr(image.size() - 23), original.substr(original.size() - 23));
  }
}

TEST(ExecutionLevel, NoFieldNoChange) {
  struct Case {
    const char* why;
    std::string image;
  } cases[] = {
      {"no manifest", std::string("MZ plain image")},
      {"no room before uiAccess", Image("asInvoker\"")},
      {"an unknown level", Image("someLevel\"      ")},
      {"no next attribute", std::string("<requestedExecution") + "Level level=\"asInvoker\" />"},
  };
  for (Case& c : cases) {
    const std::string before = c.image;
    ExecutionLevel level = ExecutionLevel::HighestAvailable;
    EXPECT_FALSE(ReadExecutionLevel(c.image, level)) << c.why;
    if (std::string(c.why) != "an unknown level") {
      EXPECT_FALSE(WriteExecutionLevel(c.image, ExecutionLevel::AsInvoker)) << c.why;
      EXPECT_EQ(c.image, before) << c.why;
    }
  }
}

}  // namespace
}  // namespace kv
