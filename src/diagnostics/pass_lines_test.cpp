#include "diagnostics/pass_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace zul::diag {
namespace {

// What the formatter writes, the parser reads back, to the three decimals written.
TEST(PassLines, ParseReadsWhatFormatWrites) {
  const PassTimes passes[] = {
      {0.1234, 1.5, 0.0, 0.0, 0.0, 2.0004, 0.0006, 0.0},
      {1, 2, 3, 4, 5, 6, 7, 1234.5678},
      {0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const PassTimes& want : passes) {
    const std::string line = FormatPassLine(want);
    PassTimes got{};
    ASSERT_TRUE(ParsePassLine(line.c_str(), &got)) << line;
    for (int k = 0; k < kTimedPasses; ++k) EXPECT_NEAR(got[k], want[k], 0.0005) << line;
    StepTimes steps{};
    EXPECT_FALSE(ParseStepLine(line.c_str(), &steps)) << "a pass line is no step line";
  }
  const StepTimes step = {1.0, 0.5, 0.25, 0.0, 0.0, 0.0, 3.0, 0.0, 0.7};
  const std::string line = FormatStepLine(step);
  EXPECT_EQ(line,
            "steps ms: stab 1.000 reveal 0.500 mask 0.250 blur 0.000 smooth 0.000 motion 0.000 "
            "physics 3.000 lowpass 0.000 hook 0.700\n");
  StepTimes got{};
  ASSERT_TRUE(ParseStepLine(line.c_str(), &got));
  EXPECT_EQ(got, step);
}

// A line cut short, with a name changed or left out, or from another report is not read, and
// leaves the values as they were.
TEST(PassLines, OtherLinesAreNotRead) {
  const std::string good = FormatPassLine({1, 2, 3, 4, 5, 6, 7, 8});
  const std::string cases[] = {
      good.substr(0, good.find(" debris")),
      good.substr(0, good.find(" debris") + 8),  // "debris " without its value
      "passes ms: stab 1.000 field 2.000 hist 3.000 pre 4.000 state 5.000 main 6.000 blit "
      "7.000 debris 8.000",
      "passes ms: stab 1.000 fields 2.000 hist 3.000 pre 4.000 state 5.000 mean 6.000 blit "
      "7.000 debris 8.000",
      "passes ms: stab 1.000 hist 3.000 pre 4.000 state 5.000 main 6.000 blit 7.000 debris 8.000",
      "passes ms: stab x fields 2.000 hist 3.000 pre 4.000 state 5.000 main 6.000 blit 7.000 "
      "debris 8.000",
      " " + good,
      "readback frames: copies 30 mean 1.000 max 1",
      "",
  };
  for (const std::string& c : cases) {
    PassTimes got{};
    got.fill(-1.0);
    EXPECT_FALSE(ParsePassLine(c.c_str(), &got)) << c;
    EXPECT_EQ(got[0], -1.0) << c;
  }
  EXPECT_TRUE(IsPassTimingLine(good));
  EXPECT_TRUE(IsPassTimingLine(FormatStepLine({})));
  EXPECT_FALSE(IsPassTimingLine("readback frames: copies 30 mean 1.000 max 1"));
}

// The means over a captured stream: every line of the kind counts once, wherever it starts,
// among other lines and lines of the other kind.
TEST(PassLines, MeansOverAStream) {
  const std::string text = "plugin: hello\n" + FormatPassLine({1, 2, 0, 0, 0, 4, 0, 0}) +
                           FormatStepLine({1, 0, 0, 0, 0, 0, 2, 0, 0}) +
                           "zulhost: warning: passes ms: cut short\n" +
                           FormatPassLine({3, 4, 0, 0, 0, 8, 0, 1}) + "readback frames: x\n" +
                           FormatStepLine({3, 0, 0, 0, 0, 0, 4, 0, 1});
  PassTimes passes{};
  ASSERT_TRUE(MeanPassLines(text, &passes));
  EXPECT_EQ(passes, (PassTimes{2, 3, 0, 0, 0, 6, 0, 0.5}));
  StepTimes steps{};
  ASSERT_TRUE(MeanStepLines(text, &steps));
  EXPECT_EQ(steps, (StepTimes{2, 0, 0, 0, 0, 0, 3, 0, 0.5}));
  EXPECT_FALSE(MeanPassLines("steps ms: none here\n", &passes));
  EXPECT_FALSE(MeanStepLines("", &steps));
}

}  // namespace
}  // namespace zul::diag
