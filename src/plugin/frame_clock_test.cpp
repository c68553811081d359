#include "plugin/frame_clock.h"

#include <gtest/gtest.h>

namespace zul {
namespace {

TEST(FrameClock, DemoClockFollowsTheHostTime) {
  struct Step {
    double hostTime;
    float time, delta;
  } steps[] = {
      {0.0, 0.0f, 0.0f},              // host never sent a time
      {4096.0 + 4.5, 4.5f, 0.25f},    // wraps at 4096 s; the jump forward is capped
      {4096.0 + 4.6, 4.6f, 0.1f},
      {4096.0 + 4.6, 4.6f, 0.0f},     // standing still
      {4096.0 + 3.0, 3.0f, 0.0f},     // backwards
      {4096.0 + 5.0, 5.0f, 0.25f},    // two seconds forward
      {-1.0, -1.0f, 0.0f},            // the remainder keeps the sign of the host time
  };
  kit::ClockState clock;
  int frame = 0;
  for (const Step& s : steps) {
    clock.hostTime = s.hostTime;
    UpdateFrameClock(clock, true, 0);
    ++frame;
    EXPECT_EQ(clock.frame, frame);
    EXPECT_NEAR(clock.time, s.time, 1e-4f) << s.hostTime;
    EXPECT_NEAR(clock.deltaTime, s.delta, 1e-4f) << s.hostTime;
  }
}

TEST(FrameClock, WallClockFirstDeltaEqualsTime) {
  kit::ClockState clock;
  clock.startNs = 1000;
  UpdateFrameClock(clock, false, 1000 + 250000000);  // 0.25 s later
  EXPECT_FLOAT_EQ(clock.time, 0.25f);
  EXPECT_FLOAT_EQ(clock.deltaTime, clock.time);
  UpdateFrameClock(clock, false, 1000 + 300000000);
  EXPECT_NEAR(clock.deltaTime, 0.05f, 1e-6f);
}

TEST(FrameClock, FrameCounterWrapsInsteadOfOverflowing) {
  kit::ClockState clock;
  clock.frame = INT32_MAX;
  UpdateFrameClock(clock, true, 0);
  EXPECT_EQ(clock.frame, INT32_MIN);
}

}  // namespace
}  // namespace zul
