#include "kit/host_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kit {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A host clock at 30 frames a second from `start` seconds, `frames` values, in the unit given.
std::vector<double> Clock(double start, int frames, double unitScale) {
  std::vector<double> v;
  for (int i = 0; i < frames; ++i) v.push_back((start + i / 30.0) * unitScale);
  return v;
}

std::vector<double> Then(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(HostTimeReader, ReadsTheUnitOffTheHostsOwnSteps) {
  struct Case {
    const char* what;
    std::vector<double> values;
    HostTimeUnit unit;
    double seconds;  // the newest time, once known
  } cases[] = {
      {"seconds from about a minute", Clock(61.2, 4, 1.0), HostTimeUnit::kSeconds, 61.3},
      {"milliseconds from about a minute", Clock(61.2, 4, 1000.0), HostTimeUnit::kMilliseconds,
       61.3},
      {"milliseconds from 0", Clock(0.0, 4, 1000.0), HostTimeUnit::kMilliseconds, 0.1},
      {"three values are two steps: not yet", Clock(61.2, 3, 1000.0), HostTimeUnit::kUnknown, 0},
      {"a clock that stands still", std::vector<double>(8, 5000.0), HostTimeUnit::kUnknown, 0},
      // The main host's logged values (steps of 40 to 90).
      {"uneven milliseconds",
       {57945.2, 58008, 58101.1, 58192.7},
       HostTimeUnit::kMilliseconds,
       58.1927},
      {"seconds, a 10 s seek among the first steps",
       {1.0, 1.033, 11.033, 11.066},
       HostTimeUnit::kSeconds,
       11.066},
      {"seconds, a 10 s jump forward, then back",
       Then(Clock(1.0, 8, 1.0), {11.3, 11.333, 4.0, 4.033}), HostTimeUnit::kSeconds, 4.033},
      {"milliseconds, a 10 s jump forward, then back",
       Then(Clock(1.0, 8, 1000.0), {11300, 11333, 4000, 4033}), HostTimeUnit::kMilliseconds, 4.033},
      {"milliseconds, a long pause", Then(Clock(1.0, 8, 1000.0), {600000, 600033}),
       HostTimeUnit::kMilliseconds, 600.033},
      // Steps back are no steps: the forward ones between them decide.
      {"seconds, back and forth",
       {2.0, 1.0, 1.033, 0.5, 0.533, 0.566, 0.599},
       HostTimeUnit::kSeconds,
       0.599},
  };
  for (const Case& c : cases) {
    HostTimeReader reader;
    for (double v : c.values) EXPECT_TRUE(reader.Take(v)) << c.what << ": " << v;
    EXPECT_EQ(reader.Unit(), c.unit) << c.what;
    EXPECT_EQ(reader.Known(), c.unit != HostTimeUnit::kUnknown) << c.what;
    EXPECT_NEAR(reader.Seconds(), c.seconds, 1e-9) << c.what;
  }
}

TEST(HostTimeReader, ValuesThatAreNoTimeChangeNothing) {
  // An uninitialised double from a host that never set its time, non-finite values and values
  // beyond any clock, before the first time and in the middle of a clock.
  const double garbage[] = {kNaN, kInf, -kInf, -6.27744e+66, 1e13, -1e13};
  HostTimeReader reader;
  for (double g : garbage) EXPECT_FALSE(reader.Take(g)) << g;
  EXPECT_FALSE(reader.Known());
  for (double v : Clock(61.2, 4, 1000.0)) {
    ASSERT_TRUE(reader.Take(v));
    for (double g : garbage) EXPECT_FALSE(reader.Take(g)) << g;
  }
  EXPECT_EQ(reader.Unit(), HostTimeUnit::kMilliseconds);
  EXPECT_NEAR(reader.Seconds(), 61.3, 1e-9);
  ASSERT_TRUE(reader.Take(61333.3333));  // the step from the last good value counts
  EXPECT_NEAR(reader.Seconds(), 61.3333333, 1e-9);
}

TEST(HostTimeReader, AFixedUnitIsNotReadOffTheSteps) {
  HostTimeReader reader;
  reader.FixUnit(HostTimeUnit::kSeconds);
  ASSERT_TRUE(reader.Take(2.0));
  EXPECT_TRUE(reader.Known());  // from the first value on
  EXPECT_DOUBLE_EQ(reader.Seconds(), 2.0);
  for (double v : {12.0, 22.0, 32.0, 42.0}) reader.Take(v);  // steps that read as milliseconds
  EXPECT_EQ(reader.Unit(), HostTimeUnit::kSeconds);
}

}  // namespace
}  // namespace kit
