/*
 * Checks the line's round trip through formatter and parser, the summing of copies, and the
 * reading of the variable's value. The summing test changes process-wide state and collects lines
 * in a local vector, so it has to switch the report off and drop the sink before that vector is
 * destroyed.
 */
#include "diagnostics/readback_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zul::diag {
namespace {

// The sink is a plain function pointer and can't capture a vector, so Collect finds its target
// here; it must be set before a line is due.
std::vector<std::string>* g_lines = nullptr;
void Collect(const std::string& line) {
  g_lines->push_back(line);
}

TEST(ReadbackFrames, TheParserReadsWhatTheFormatterWrites) {
  // The formatter keeps three decimals, so 2.5333 comes back as 2.533.
  const ReadbackFrames r{30, 2.5333, 4};
  const std::string line = FormatReadbackLine(r);
  EXPECT_EQ(line, "readback frames: copies 30 mean 2.533 max 4");
  ReadbackFrames back;
  ASSERT_TRUE(ParseReadbackLine((line + " and more").c_str(), &back));
  EXPECT_EQ(back.copies, 30);
  EXPECT_NEAR(back.mean, 2.533, 1e-9);
  EXPECT_EQ(back.max, 4);
  EXPECT_FALSE(ParseReadbackLine("passes ms: stab 1.0", &back));
  EXPECT_EQ(back.copies, 30) << "a line of another kind leaves the result alone";
}

TEST(ReadbackFrames, OneLineEveryThirtyCopiesWhenSwitchedOn) {
  std::vector<std::string> lines;
  g_lines = &lines;
  SetReadbackFramesForTesting(false, &Collect);
  for (int i = 0; i < 60; ++i) ReadbackRead(1);
  EXPECT_TRUE(lines.empty()) << "off: no line";
  SetReadbackFramesForTesting(true, &Collect);
  for (int i = 0; i < 29; ++i) ReadbackRead(1);
  EXPECT_TRUE(lines.empty());
  // The sum is 29 * 1 + 4 = 33, and 33 / 30 gives the mean 1.100.
  ReadbackRead(4);  // the 30th copy
  for (int i = 0; i < 30; ++i) ReadbackRead(2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "readback frames: copies 30 mean 1.100 max 4");
  EXPECT_EQ(lines[1], "readback frames: copies 30 mean 2.000 max 2") << "sums start again";
  SetReadbackFramesForTesting(true, &Collect, 1);
  ReadbackRead(3);
  EXPECT_EQ(lines.back(), "readback frames: copies 1 mean 3.000 max 3");
  SetReadbackFramesForTesting(false, nullptr);
  g_lines = nullptr;
}

TEST(ReadbackFrames, TheVariableGivesTheCopiesPerLine) {
  EXPECT_EQ(ReadbackCopiesPerLine(nullptr), 0);
  EXPECT_EQ(ReadbackCopiesPerLine("1"), 1);
  EXPECT_EQ(ReadbackCopiesPerLine("120"), 120);
  // 0 and 1001 lie just outside the accepted range.
  for (const char* other : {"", "yes", "0", "-3", "1001", "5x"}) {
    EXPECT_EQ(ReadbackCopiesPerLine(other), 30) << other;
  }
}

}  // namespace
}  // namespace zul::diag
