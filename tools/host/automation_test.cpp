/*
 * Checks the parsing and the ramp arithmetic from tables of cases, without a plug-in or GL. The
 * first test compares every parsed field of single changes except where, the second feeds whole
 * file texts through ParseAutomation and looks at messages and line numbers, and the third samples
 * a ramp before, during and after its interval.
 */
#include "tools/host/automation.h"

#include <gtest/gtest.h>

namespace zulhost {
namespace {

TEST(Automation, ParsesMomentsRampsAndSizes) {
  struct Case {
    const char* text;
    double start, end;
    const char* name;
    const char* from;
    const char* to;
  } cases[] = {
      {"2.5:Rings=8", 2.5, 2.5, "Rings", "", "8"},
      {" 0 : Blob Source = Bright ", 0, 0, "Blob Source", "", "Bright"},
      {"2..4:Mix=0..1", 2, 4, "Mix", "0", "1"},
      {"2..4:Mix=0.5", 2, 4, "Mix", "", "0.5"},
      {"1:Caption=a..b", 1, 1, "Caption", "", "a..b"},  // no ramp at one moment
      {"3:@size=320x180", 3, 3, "@size", "", "320x180"},
  };
  for (const Case& c : cases) {
    ParamChange change;
    std::string error;
    ASSERT_TRUE(ParseParamChange(c.text, &change, &error)) << c.text << ": " << error;
    // Exact comparison works because times such as 2.5 have an exact binary form.
    EXPECT_EQ(change.start, c.start) << c.text;
    EXPECT_EQ(change.end, c.end) << c.text;
    EXPECT_EQ(change.name, c.name) << c.text;
    EXPECT_EQ(change.from, c.from) << c.text;
    EXPECT_EQ(change.to, c.to) << c.text;
  }
}

// A line that does not parse names its file, its line and the reason; comments and blank
// lines count as lines.
TEST(Automation, AFileLineThatDoesNotParseSaysWhereAndWhy) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"# moves\n1:Rings=8\nRings=9\n", "moves.txt:3: \"Rings=9\" has no time"},
      {"\n\n2.5:Rings\n", "moves.txt:3: \"Rings\" is not Name=value"},
      {"x:Rings=1", "moves.txt:1: \"x\" is not a time in seconds"},
      {"-1:Rings=1", "moves.txt:1: \"-1\" is not a time in seconds"},
      {"4..2:Mix=1", "moves.txt:1: the ramp 4..2 ends before it starts"},
      {"1:Mix=", "moves.txt:1: Mix has no value"},
      {"1..2:@size=20x20", "moves.txt:1: @size takes one size at one moment"},
      {"1:@size=big", "moves.txt:1: @size takes one size at one moment"},
  };
  for (const Case& c : cases) {
    std::vector<ParamChange> changes;
    std::string error;
    EXPECT_FALSE(ParseAutomation(c.text, "moves.txt", &changes, &error)) << c.text;
    // rfind from position 0 can match only at the start, so this is a prefix test and the hints at
    // the end of a message may be reworded.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
  std::vector<ParamChange> changes;
  std::string error;
  // One text covers a trailing comment, a blank line and a CRLF end.
  ASSERT_TRUE(ParseAutomation("1:A=1  # one\n\n2..3:B=0..1\r\n", "m", &changes, &error)) << error;
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].where, "m:3");
}

TEST(Automation, RampsMoveLinearlyAndHoldTheirEnds) {
  // The ramp runs from 2 to 8 over 2..4 s, so 3 s is halfway: 2 + 6 * 0.5 = 5.
  struct Case {
    double t;
    float want;
  } cases[] = {{1.0, 2.0f}, {2.0, 2.0f}, {3.0, 5.0f}, {4.0, 8.0f}, {9.0, 8.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(RampValue(2.0f, 8.0f, 2.0, 4.0, c.t), c.want) << c.t;
}

}  // namespace
}  // namespace zulhost
