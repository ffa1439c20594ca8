// Command-line switches looked up in a given command line.
#include "system/switches.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

const std::string kExe = "C:\\Dir\\setup.exe";

TEST(CommandTail, RemovesTheExecutablePath) {
  struct Case { std::string commandLine, expected; };
  const Case cases[] = {
      {"\"C:\\Dir\\setup.exe\" /SpanCdLvl=2 /hide", "/SpanCdLvl=2 /hide"},
      {"C:\\Dir\\setup.exe /a", "/a"},
      {"\"c:\\dir\\SETUP.EXE\"  /a ", "/a"},           // case-insensitive
      {"setup.exe /A /B", "setup.exe /A /B"},          // full path absent: kept
      {"\"C:\\Dir\\setup.exe\"", ""},
      {"  C:\\Dir\\setup.exe\t", ""},
      {"x /OriginExe=\"C:\\Dir\\setup.exe\"", "x /OriginExe="},  // first occurrence anywhere
  };
  for (const Case& c : cases) EXPECT_EQ(CommandTailOf(c.commandLine, kExe), c.expected) << c.commandLine;
  EXPECT_EQ(CommandTailOf("\"\" /a", ""), "\"\" /a");  // unknown path removes nothing
}

TEST(ParamValue, QuotedPathExample) {
  const std::string tail = CommandTailOf("\"C:\\Dir\\setup.exe\" /SpanCdLvl=2 /hide", kExe);
  EXPECT_EQ(ParamValueIn(tail, "/SpanCdLvl="), "2");
  EXPECT_EQ(ParamValueIn(tail, "/hide"), "TRUE");
  EXPECT_TRUE(ParamPresentIn(tail, "/HIDE"));
  EXPECT_FALSE(ParamPresentIn(tail, "/STOP="));
  EXPECT_EQ(ParamIntIn(tail, "/WAIT=", -1), -1);
  EXPECT_EQ(ParamIntIn(tail, "/spancdlvl=", 1), 2);
  EXPECT_EQ(ParamIntIn(tail, "/hide", 7), 7);  // "TRUE" is not a number
}

TEST(ParamValue, UnquotedPathNotFound) {
  const std::string tail = CommandTailOf("setup.exe /A /B", kExe);
  EXPECT_EQ(tail, "setup.exe /A /B");
  EXPECT_EQ(ParamValueIn(tail, "/A"), "");  // followed by another switch: not "TRUE"
  EXPECT_EQ(ParamValueIn(tail, "/B"), "TRUE");
  EXPECT_TRUE(ParamPresentIn(tail, "/a"));
}

TEST(ParamValue, ValueRules) {
  struct Case { std::string tail, name, expected; };
  const Case cases[] = {
      {"/X=\"C:\\Program Files\\a b\" /Y", "/X=", "C:\\Program Files\\a b"},
      {"/X=\"a/b c", "/X=", "a/b c"},            // no closing quote: all of it
      {"/X=C:/temp", "/X=", "C:"},
      {"/X=abc /Y=1", "/X=", "abc"},
      {"/X=abc/Y=1", "/X=", "abc"},
      {"/X= /Y=1", "/X=", ""},
      {"/X=", "/X=", "TRUE"},
      {"/Y=/X= 5", "/X=", ""},
      {"/Y=a/X=in /X=out", "/X=", "in"},         // first occurrence, even inside a value
      {"/Y=\"/X=in\" /X=out", "/X=", "in\""},     // a quote that does not open the value stays
      {"/x=Value", "/X=", "Value"},              // name case-insensitive, value kept
      {"/Z=1", "/X=", ""},
      {"", "/X=", ""},
      {"/X=\" padded \"", "/X=", "padded"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParamValueIn(c.tail, c.name), c.expected) << c.tail;
}

TEST(ParamInt, NumberForms) {
  struct Case { std::string value; std::int64_t expected; };
  const Case cases[] = {
      {"10", 10}, {"+10", 10}, {"-10", -10}, {"0", 0},
      {"$1F", 31}, {"x1f", 31}, {"X1F", 31}, {"0x1F", 31}, {"0X1f", 31}, {"-$10", -16},
      {"9223372036854775807", INT64_MAX}, {"-9223372036854775808", INT64_MIN},
      {"$FFFFFFFFFFFFFFFF", -1},
      // not numbers: the default
      {"", -5}, {"TRUE", -5}, {"12a", -5}, {"1G", -5}, {"$", -5}, {"0x", -5}, {"-", -5},
      {"1 2", -5}, {"9223372036854775808", -5}, {"$10000000000000000", -5}, {"1.5", -5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParamIntIn("/N=\"" + c.value + "\"", "/N=", -5), c.expected) << c.value;
  EXPECT_EQ(ParamIntIn("/N=", "/N=", -5), -5);  // "TRUE"
}

TEST(ParamInt, LeadingSpacesOnly) {
  std::int64_t value = 0;
  EXPECT_TRUE(TextToInt64("   42", value));
  EXPECT_EQ(value, 42);
  value = 3;
  EXPECT_FALSE(TextToInt64("42 ", value));
  EXPECT_FALSE(TextToInt64("- 4", value));
  EXPECT_EQ(value, 3);  // untouched on failure
}

}  // namespace
}  // namespace kv
