/*
 * Compares the progress texts, and the exact bytes Progress writes into a temporary file, with
 * what a user should see. Printed reads such a file back and closes it, so it is called once per
 * file, after Finish.
 */
#include "tools/host/progress.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace zulhost {
namespace {

TEST(Progress, FramesRateAndTimeLeft) {
  // 66 frames left at 17 fps take 3.9 s, shown as 0:04.
  EXPECT_EQ(ProgressText(34, 100, 2.0), "34/100 frames, 17.0 fps, ETA 0:04");
  EXPECT_EQ(ProgressText(30, 3030, 1.0), "30/3030 frames, 30.0 fps, ETA 1:40");
  EXPECT_EQ(ProgressText(34, -1, 2.0), "34 frames, 17.0 fps");
  EXPECT_EQ(ProgressText(0, 100, 0.0), "0/100 frames, 0.0 fps");
  ProgressMode mode;
  EXPECT_TRUE(ParseProgressMode("lines", &mode));
  EXPECT_EQ(mode, ProgressMode::kLines);
  EXPECT_FALSE(ParseProgressMode("dots", &mode));
}

// Rewinds first, since the stream stands at the end of what was written.
std::string Printed(std::FILE* f) {
  std::rewind(f);
  std::string text;
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) text += static_cast<char>(c);
  std::fclose(f);
  return text;
}

// Into a log (no terminal) the default is a line every 5 s of the render, not a bar.
TEST(Progress, ALineEveryIntervalWhenNotOnATerminal) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  Progress p(ProgressMode::kAuto, 100, false, 5.0, f);
  // Frames 20, 40 and 60 fall exactly on 5, 10 and 15 s, as multiples of 0.25 have no rounding
  // error.
  for (int done = 1; done <= 60; ++done) p.Update(done, done * 0.25);  // 4 fps for 15 s
  p.Finish();
  EXPECT_EQ(Printed(f),
            "zulhost: 20/100 frames, 4.0 fps, ETA 0:20\n"
            "zulhost: 40/100 frames, 4.0 fps, ETA 0:15\n"
            "zulhost: 60/100 frames, 4.0 fps, ETA 0:10\n");
}

TEST(Progress, ABarIsRedrawnInPlaceOnATerminal) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  Progress p(ProgressMode::kAuto, 4, true, 5.0, f);
  p.Update(2, 1.0);
  p.Finish();
  EXPECT_EQ(Printed(f),
            "\r[###############...............] 2/4 frames, 2.0 fps, ETA 0:01 \x1b[K\n");
  std::FILE* none = std::tmpfile();
  ASSERT_NE(none, nullptr);
  Progress quiet(ProgressMode::kNone, 4, true, 5.0, none);
  // 10 s is past the interval, so the silence comes from kNone alone.
  quiet.Update(2, 10.0);
  quiet.Finish();
  EXPECT_EQ(Printed(none), "");
}

}  // namespace
}  // namespace zulhost
