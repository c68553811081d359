// The host's time across the ABI as real hosts send it: in milliseconds (the field's main host)
// or in seconds (others), after a couple of frames with no time at all (thumbnail renders), from
// a clock that has run for about a minute, with a seek forward, a step back and values that are
// no time. The plug-in must draw the same pictures whatever the unit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/abi_test.h"
#include "support/rounding.h"
#include "tools/host/demo_scene.h"
#include "tools/host/image.h"

namespace zulhost {
namespace {

class HostTimeGpuTest : public zultest::AbiTest {};

// What the host does before one frame.
struct Step {
  enum Kind { kNoTime, kTime, kGarbage } kind;
  double seconds;  // the host clock, for kTime
};

// 2 thumbnail frames, then 30 frames a second from 61.2 s, a seek 10 s forward at frame 20,
// half a second back at frame 32, and two frames whose SET_TIME carries no time at 26 and 27.
std::vector<Step> HostRun() {
  std::vector<Step> run = {{Step::kNoTime, 0.0}, {Step::kNoTime, 0.0}};
  double t = 61.2;
  for (int i = 0; i < 44; ++i) {
    if (i == 20) t += 10.0;
    if (i == 32) t -= 0.5;
    run.push_back({i == 26 || i == 27 ? Step::kGarbage : Step::kTime, t});
    t += 1.0 / 30.0;
  }
  return run;
}

TEST_F(HostTimeGpuTest, SecondsAndMillisecondsGiveTheSamePictures) {
  const int w = 192, h = 108;
  // Layer 0 hears seconds, layers 1 and 2 milliseconds; layer 2 gets no SET_TIME at all where
  // the others get values that are no time, which must change nothing.
  session().SetTimeUnit(TimeUnit::kSeconds);
  ASSERT_NE(Add(w, h), nullptr);
  session().SetTimeUnit(TimeUnit::kMilliseconds);
  ASSERT_NE(Add(w, h), nullptr);
  ASSERT_NE(Add(w, h), nullptr);
  const double garbage[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), -6.27744e+66, 1e13};

  zultest::RoundingComparison units, ignored;
  const std::vector<Step> run = HostRun();
  for (size_t i = 0; i < run.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    Image picture;
    RenderDemoFrame(1.5 + static_cast<double>(i) / 30.0, w, h, false, &picture);
    for (size_t k = 0; k < 3; ++k) {
      ASSERT_NO_FATAL_FAILURE(Upload(k, picture));
      std::string error;
      const Step& s = run[i];
      if (s.kind == Step::kTime) {
        ASSERT_NO_FATAL_FAILURE(Run(k, s.seconds, 120.0));
      } else {
        if (s.kind == Step::kGarbage && k < 2) {
          for (double g : garbage) {
            EXPECT_FALSE(layer(k).instance().SetTime(g)) << "SET_TIME " << g << " taken";
          }
        }
        ASSERT_TRUE(layer(k).FrameWithoutTime(&error)) << error;
      }
      // Each frame finished before the next, so that every layer's blob readback (polled
      // without waiting) finds the previous frame's copy done, on a queueing driver too.
      glFinish();
    }
    units.Add(Read(0), Read(1));
    ignored.Add(Read(1), Read(2));
  }
  EXPECT_TRUE(units.Within()) << "seconds against milliseconds";
  EXPECT_TRUE(ignored.Within()) << "values that are no time against no SET_TIME";
}

}  // namespace
}  // namespace zulhost
