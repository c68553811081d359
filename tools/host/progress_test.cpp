#include "tools/host/progress.h"

#include <gtest/gtest.h>

namespace zulhost {
namespace {

TEST(Progress, FramesRateAndTimeLeft) {
  EXPECT_EQ(ProgressText(34, 100, 2.0), "34/100 frames, 17.0 fps, ETA 0:04");
  EXPECT_EQ(ProgressText(30, 3030, 1.0), "30/3030 frames, 30.0 fps, ETA 1:40");
  EXPECT_EQ(ProgressText(34, -1, 2.0), "34 frames, 17.0 fps");
  EXPECT_EQ(ProgressText(0, 100, 0.0), "0/100 frames, 0.0 fps");
  ProgressMode mode;
  EXPECT_TRUE(ParseProgressMode("lines", &mode));
  EXPECT_EQ(mode, ProgressMode::kLines);
  EXPECT_FALSE(ParseProgressMode("dots", &mode));
}

}  // namespace
}  // namespace zulhost
