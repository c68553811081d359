#include "tools/host/switches.h"

#include <gtest/gtest.h>

namespace zulhost {
namespace {

TEST(ControlSwitch, ParsesNameValueAndFrame) {
  ControlSwitch s;
  ASSERT_TRUE(ParseControlSwitch("Studio_3D=0.5@20", &s));
  EXPECT_EQ(s.name, "Studio_3D");
  EXPECT_EQ(s.value, "0.5");
  EXPECT_EQ(s.frame, 20);
  ASSERT_TRUE(ParseControlSwitch("Material=Leaf Paper@0", &s));
  EXPECT_EQ(s.value, "Leaf Paper");
  EXPECT_EQ(s.frame, 0);
  for (const char* bad : {"Studio_3D=0.5", "Studio_3D@20", "=0.5@20", "Studio_3D=@20",
                          "Studio_3D=0.5@", "Studio_3D=0.5@-1", "Studio_3D=0.5@2x", "@3=1"}) {
    EXPECT_FALSE(ParseControlSwitch(bad, &s)) << bad;
  }
}

TEST(ControlSwitch, SlowestOfTheWindowAgainstTheSteadyMedian) {
  // Frames 0..1 warm up; a switch at 4 stalls frame 5; a switch at 9 stalls frame 9.
  const std::vector<double> ms = {90, 50, 10, 10, 11, 40, 12, 10, 10, 30, 10, 10};
  const std::vector<ControlSwitch> switches = {{"B", "1", 9}, {"A", "0.5", 4}};
  double steady = 0;
  const std::vector<SwitchCost> costs = CostOfSwitches(ms, switches, 2, &steady);
  // Steady: 10 10 (2, 3), 10 10 (7, 8): 4, 5, 6 and 9, 10, 11 are in windows.
  EXPECT_DOUBLE_EQ(steady, 10.0);
  ASSERT_EQ(costs.size(), 2u);
  EXPECT_EQ(costs[0].at.name, "A") << "in frame order";
  EXPECT_EQ(costs[0].slowestFrame, 5);
  EXPECT_DOUBLE_EQ(costs[0].ratio, 4.0);
  EXPECT_DOUBLE_EQ(costs[0].beforeMs, 10.0);
  EXPECT_DOUBLE_EQ(costs[0].afterMs, 10.0) << "frames 7 and 8";
  EXPECT_DOUBLE_EQ(costs[1].afterMs, 0.0) << "no steady frame after the last window";
  EXPECT_EQ(costs[1].slowestFrame, 9);
  EXPECT_DOUBLE_EQ(costs[1].ratio, 3.0);
  // No three steady frames in a row here: nothing to judge the window by.
  EXPECT_DOUBLE_EQ(costs[0].windowMs, 11 + 40 + 12);
  EXPECT_DOUBLE_EQ(costs[0].windowRatio, 0.0);
  // A switch whose window runs past the end is left out.
  EXPECT_EQ(CostOfSwitches(ms, {{"C", "1", 10}}, 2, &steady).size(), 0u);
}

// Frames in flight on a queueing driver: a long interval every third frame. A switch that
// costs nothing still has one in its window, three times the median interval; its three
// frames together cost what any three steady frames in a row do.
TEST(ControlSwitch, UnevenIntervalsAreJudgedByTheWindowTogether) {
  std::vector<double> ms;
  for (int i = 0; i < 30; ++i) ms.push_back(i % 3 == 2 ? 150 : 50);
  double steady = 0;
  const std::vector<SwitchCost> free = CostOfSwitches(ms, {{"Rings", "5", 12}}, 0, &steady);
  ASSERT_EQ(free.size(), 1u);
  EXPECT_DOUBLE_EQ(free[0].ratio, 3.0);
  EXPECT_DOUBLE_EQ(free[0].windowRatio, 1.0);
  // A real stall adds to the window.
  ms[13] += 250;
  const std::vector<SwitchCost> stall = CostOfSwitches(ms, {{"Rings", "6", 12}}, 0, &steady);
  EXPECT_DOUBLE_EQ(stall[0].windowRatio, 2.0);
}

}  // namespace
}  // namespace zulhost
