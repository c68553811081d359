#include "blobs/blob_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace zul {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A field copy: w * h pixels of 4 floats, rows from the bottom.
struct Field {
  int w = 0, h = 0;
  std::vector<float> data;
  Field(int width, int height) : w(width), h(height), data(static_cast<size_t>(width * height * 4), 0.0f) {}
  float& at(int x, int y, int c) { return data[static_cast<size_t>((y * w + x) * 4 + c)]; }
  void Cell(int col, int row, int c, float v) {
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) at(col * 4 + x, row * 4 + y, c) = v;
  }
};

// Cells drawn as text, top row first: '#' = all 16 pixels at 1.0, '+' = checkerboard of 1.0
// (mean exactly 0.5), '|' = rightmost pixel column and '-' = top pixel row at 1.0 (mean 0.25),
// '.' = 0. Pixels past the whole cells (extra columns / rows) are all 1.0.
Field Draw(const std::vector<std::string>& topFirst, int channel, int extra) {
  const int rows = static_cast<int>(topFirst.size());
  const int cols = static_cast<int>(topFirst[0].size());
  Field f(cols * 4 + extra, rows * 4 + extra);
  for (int y = 0; y < f.h; ++y)
    for (int x = 0; x < f.w; ++x)
      if (x >= cols * 4 || y >= rows * 4)
        for (int c = 0; c < 4; ++c) f.at(x, y, c) = 1.0f;
  for (int i = 0; i < rows; ++i) {
    const int row = rows - 1 - i;
    for (int col = 0; col < cols; ++col) {
      const char ch = topFirst[static_cast<size_t>(i)][static_cast<size_t>(col)];
      if (ch == '#') f.Cell(col, row, channel, 1.0f);
      if (ch == '+')
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 4; ++x) f.at(col * 4 + x, row * 4 + y, channel) = ((x + y) & 1) ? 1.0f : 0.0f;
      for (int k = 0; k < 4; ++k) {
        if (ch == '|') f.at(col * 4 + 3, row * 4 + k, channel) = 1.0f;
        if (ch == '-') f.at(col * 4 + k, row * 4 + 3, channel) = 1.0f;
      }
    }
  }
  return f;
}

// Expected region in cells: [c0, c1) x [r0, r1), row 0 at the bottom, and its cell count.
struct CellBox {
  int c0, r0, c1, r1, cells;
};

void ExpectDetection(const Detection& d, const CellBox& e, int cols, int rows) {
  const float fc = static_cast<float>(cols), fr = static_cast<float>(rows);
  EXPECT_FLOAT_EQ(d.x0, static_cast<float>(e.c0) / fc);
  EXPECT_FLOAT_EQ(d.y0, static_cast<float>(e.r0) / fr);
  EXPECT_FLOAT_EQ(d.x1, static_cast<float>(e.c1) / fc);
  EXPECT_FLOAT_EQ(d.y1, static_cast<float>(e.r1) / fr);
  EXPECT_FLOAT_EQ(d.area, static_cast<float>(e.cells) / (fc * fr));
}

struct ExtractCase {
  const char* name;
  std::vector<std::string> cells;
  float threshold;
  int channelWritten, channelRead;
  int extra;  // pixels past the last whole cell column and row, all 1.0
  std::vector<CellBox> expected;
};

class ExtractTest : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractTest, FindsRegions) {
  const ExtractCase& tc = GetParam();
  const Field f = Draw(tc.cells, tc.channelWritten, tc.extra);
  BlobTracker t;
  t.Extract(f.data.data(), f.w, f.h, tc.channelRead, tc.threshold, 16.0f, 0.5f);
  const int cols = static_cast<int>(tc.cells[0].size());
  const int rows = static_cast<int>(tc.cells.size());
  ASSERT_EQ(t.detections().size(), tc.expected.size());
  for (size_t i = 0; i < tc.expected.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectDetection(t.detections()[i], tc.expected[i], cols, rows);
  }
  EXPECT_EQ(t.tracks().size(), tc.expected.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractTest,
    ::testing::Values(
        ExtractCase{"OneAndTwoCellsAreNoise", {"#...##...#", "#........."}, 0.5f, 0, 0, 0, {}},
        ExtractCase{"ThreeInARow", {"..###....."}, 0.5f, 0, 0, 0, {{2, 0, 5, 1, 3}}},
        // Touching only at a corner: two regions; equal areas stay in scan order (bottom first).
        ExtractCase{"DiagonalIsSeparate", {"###...", "...###"}, 0.5f, 0, 0, 0,
                    {{3, 0, 6, 1, 3}, {0, 1, 3, 2, 3}}},
        // The same along the other diagonal: the lower run's right end touches the upper run's
        // left end only at a corner.
        ExtractCase{"OtherDiagonalIsSeparate", {"...###", "###..."}, 0.5f, 0, 0, 0,
                    {{0, 0, 3, 1, 3}, {3, 1, 6, 2, 3}}},
        // A staircase in both diagonal directions: every step is its own region.
        // A staircase down and up again, corners only; the lone bottom cell is noise.
        ExtractCase{"StaircaseIsSeparate", {"###.......###", "...###.###...", "......#......"},
                    0.5f, 0, 0, 0, {{3, 1, 6, 2, 3}, {7, 1, 10, 2, 3}, {0, 2, 3, 3, 3},
                                    {10, 2, 13, 3, 3}}},
        ExtractCase{"LargerFirst", {"####..", "......", "###..."}, 0.5f, 0, 0, 0,
                    {{0, 2, 4, 3, 4}, {0, 0, 3, 1, 3}}},
        // The scan meets the left leg first; the region reaches the right leg over the top.
        ExtractCase{"ArchIsOneRegion", {"#####", "#...#", "#...#"}, 0.5f, 0, 0, 0,
                    {{0, 0, 5, 3, 9}}},
        // Cell indices run on from one row's end to the next row's start; regions do not.
        ExtractCase{"NoWrapAcrossRows", {"#.....", "#....#", "......", "##....", "....##"}, 0.5f, 0,
                    0, 0, {}},
        ExtractCase{"EveryPixelOfTheCellCounts", {"|-|"}, 0.2f, 0, 0, 0, {{0, 0, 3, 1, 3}}},
        ExtractCase{"WholeGrid", {"####", "####", "####"}, 0.5f, 0, 0, 0, {{0, 0, 4, 3, 12}}},
        ExtractCase{"MeanEqualToThresholdIsOff", {"+++"}, 0.5f, 0, 0, 0, {}},
        ExtractCase{"MeanAboveThresholdIsOn", {"+++"}, 0.49f, 0, 0, 0, {{0, 0, 3, 1, 3}}},
        ExtractCase{"NaNThresholdIsAllOff", {"###"}, kNaN, 0, 0, 0, {}},
        ExtractCase{"OtherChannelIgnored", {"###"}, 0.5f, 3, 0, 0, {}},
        ExtractCase{"AlphaChannelRead", {"###"}, 0.5f, 3, 3, 0, {{0, 0, 3, 1, 3}}},
        ExtractCase{"PartialCellsIgnored", {"......", "......"}, 0.5f, 0, 0, 3, {}},
        ExtractCase{"BoxesInWholeCells", {"......", "###..."}, 0.5f, 0, 0, 3, {{0, 0, 3, 1, 3}}}),
    [](const ::testing::TestParamInfo<ExtractCase>& p) { return std::string(p.param.name); });

TEST(BlobTrackerExtract, FullFieldIsOneRegion) {
  Field f(480, 270);
  for (float& v : f.data) v = 1.0f;
  BlobTracker t;
  t.Extract(f.data.data(), f.w, f.h, 0, 0.5f, 8.0f, 0.5f);
  ASSERT_EQ(t.detections().size(), 1u);
  ExpectDetection(t.detections()[0], {0, 0, 120, 67, 120 * 67}, 120, 67);
  EXPECT_EQ(t.detections()[0].x1, 1.0f);
  EXPECT_EQ(t.detections()[0].area, 1.0f);
}

TEST(BlobTrackerExtract, BadInputGivesNoDetections) {
  Field f(8, 8);  // all on: a valid call finds one 2 x 2 region
  for (float& v : f.data) v = 1.0f;
  struct Bad {
    const float* data;
    int w, h, channel;
  };
  const Bad cases[] = {{nullptr, 8, 8, 0}, {f.data.data(), 3, 8, 0}, {f.data.data(), 8, 3, 0},
                       {f.data.data(), 0, 0, 0}, {f.data.data(), -8, 8, 0},
                       {f.data.data(), 8, 8, -1}, {f.data.data(), 8, 8, 4}};
  BlobTracker t;
  t.Extract(f.data.data(), 8, 8, 0, 0.5f, 8.0f, 0.5f);
  ASSERT_EQ(t.detections().size(), 1u);
  int misses = 0;
  for (const Bad& b : cases) {
    SCOPED_TRACE(misses);
    t.Extract(b.data, b.w, b.h, b.channel, 0.5f, 8.0f, 0.5f);
    EXPECT_TRUE(t.detections().empty());
    ASSERT_EQ(t.tracks().size(), 1u);
    EXPECT_EQ(t.tracks()[0].misses, ++misses);
  }
}

// A horizontal run of cells on a 50 x 50 cell field.
struct Bar {
  int col, row, len = 3;
};

Field Bars(const std::vector<Bar>& bars) {
  Field f(200, 200);
  for (const Bar& b : bars)
    for (int i = 0; i < b.len; ++i) f.Cell(b.col + i, b.row, 0, 1.0f);
  return f;
}

void ExtractBars(BlobTracker& t, const std::vector<Bar>& bars, float maxBlobs = 16.0f,
                 float smooth = 0.5f) {
  const Field f = Bars(bars);
  t.Extract(f.data.data(), f.w, f.h, 0, 0.5f, maxBlobs, smooth);
}

TEST(BlobTrackerExtract, MaxBlobsRoundsAndClamps) {
  // 21 regions; the one at (0, 0) is the largest.
  std::vector<Bar> bars{{0, 0, 4}};
  for (int i = 0; i < 20; ++i) bars.push_back({(i % 5) * 8 + 1, (i / 5) * 4 + 4});
  const Field f = Bars(bars);
  const struct {
    float value;
    size_t kept;
  } cases[] = {{0.4f, 1},   {-3.0f, 1},   {1.49f, 1}, {1.5f, 2}, {6.0f, 6}, {15.4f, 15},
               {15.5f, 16}, {16.4f, 16}, {1e30f, 16}, {kInf, 16}, {-kInf, 1}, {kNaN, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    BlobTracker t;
    t.Extract(f.data.data(), f.w, f.h, 0, 0.5f, c.value, 0.5f);
    ASSERT_EQ(t.detections().size(), c.kept);
    EXPECT_EQ(t.detections()[0].x1, 4.0f / 50.0f);  // the largest is always kept
    EXPECT_EQ(t.tracks().size(), c.kept);
  }
}

TEST(BlobTrackerUpdate, NewTrackStartsFadingIn) {
  BlobTracker t;
  ExtractBars(t, {{10, 20}});
  ASSERT_EQ(t.tracks().size(), 1u);
  const Track& tr = t.tracks()[0];
  const Detection& d = t.detections()[0];
  const float box[4] = {d.x0, d.y0, d.x1, d.y1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(tr.cur[i], box[i]);
    EXPECT_EQ(tr.target[i], box[i]);
  }
  EXPECT_FLOAT_EQ(tr.alpha, 0.2f);
  EXPECT_FLOAT_EQ(tr.age, 1.0f / 60.0f);
  EXPECT_EQ(tr.area, d.area);
  EXPECT_EQ(tr.id, 1);
  EXPECT_EQ(tr.misses, 0);
  EXPECT_EQ(t.nextId(), 2);
}

TEST(BlobTrackerUpdate, MatchedAlphaIsOneMinusPowerOfEight) {
  BlobTracker t;
  ExtractBars(t, {{10, 20}});
  for (int n = 1; n <= 40; ++n) {
    if (n > 1) t.Update(0.5f);  // stale detections keep matching
    ASSERT_EQ(t.tracks().size(), 1u);
    EXPECT_NEAR(t.tracks()[0].alpha, 1.0 - std::pow(0.8, n), 1e-6) << n;
    EXPECT_NEAR(t.tracks()[0].age, n / 60.0, 1e-5) << n;
  }
}

TEST(BlobTrackerUpdate, EasingFactorFollowsSmoothing) {
  const struct {
    float smooth, k;
  } cases[] = {{0.0f, 0.7f}, {1.0f, 0.08f}, {0.6f, 0.328f}, {kNaN, 0.39f}, {kInf, 0.39f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.smooth);
    BlobTracker t;
    ExtractBars(t, {{10, 20}});
    ExtractBars(t, {{12, 21}}, 16.0f, c.smooth);  // 0.045 away: matches
    const Track& tr = t.tracks()[0];
    ASSERT_EQ(t.tracks().size(), 1u);
    const float from[4] = {10 / 50.0f, 20 / 50.0f, 13 / 50.0f, 21 / 50.0f};
    const float to[4] = {12 / 50.0f, 21 / 50.0f, 15 / 50.0f, 22 / 50.0f};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(tr.target[i], to[i]);
      EXPECT_NEAR(tr.cur[i], from[i] + (to[i] - from[i]) * c.k, 1e-6);
    }
  }
}

TEST(BlobTrackerUpdate, MatchesAgainstTargetNotCurrentBox) {
  BlobTracker t;
  ExtractBars(t, {{10, 20}}, 16.0f, 1.0f);
  ExtractBars(t, {{14, 23}}, 16.0f, 1.0f);  // 0.1 away: matched, the box eases slowly
  ASSERT_LT(t.tracks()[0].cur[0], 11 / 50.0f);
  // 0.108 from the target's centre, more than 0.12 from the box's in x and in y alone.
  ExtractBars(t, {{18, 26, 4}}, 16.0f, 1.0f);
  ASSERT_EQ(t.tracks().size(), 1u);
  EXPECT_EQ(t.tracks()[0].misses, 0);
  EXPECT_EQ(t.tracks()[0].target[3], 27 / 50.0f);
  EXPECT_FLOAT_EQ(t.tracks()[0].area, 4 / 2500.0f);
}

TEST(BlobTrackerUpdate, FullAlphaTrackRemovedOnTwentyFirstMiss) {
  BlobTracker t;
  ExtractBars(t, {{10, 20}});
  for (int i = 0; i < 200; ++i) t.Update(0.5f);
  ASSERT_GT(t.tracks()[0].alpha, 0.9999f);
  ExtractBars(t, {});  // miss 1
  for (int miss = 2; miss <= 20; ++miss) t.Update(0.5f);
  ASSERT_EQ(t.tracks().size(), 1u);
  EXPECT_EQ(t.tracks()[0].misses, 20);
  EXPECT_NEAR(t.tracks()[0].alpha, std::pow(0.8, 17), 1e-5);
  t.Update(0.5f);
  EXPECT_TRUE(t.tracks().empty());
  ExtractBars(t, {{10, 20}});
  ASSERT_EQ(t.tracks().size(), 1u);
  EXPECT_EQ(t.tracks()[0].id, 2);  // ids are never reused
}

// While it misses, a track keeps ageing one update at a time, keeps easing towards the box it
// last matched, fades in for three more updates and only then fades out.
TEST(BlobTrackerUpdate, MissingTrackAgesEasesAndFades) {
  BlobTracker t;
  ExtractBars(t, {{10, 20}}, 16.0f, 0.0f);  // update 1: born; easing factor 0.7
  ExtractBars(t, {{12, 21}}, 16.0f, 0.0f);  // update 2: matched, the target moves
  ExtractBars(t, {}, 16.0f, 0.0f);          // update 3: first miss
  const float from = 10 / 50.0f, to = 12 / 50.0f;
  double alpha = 1.0 - std::pow(0.8, 2);
  for (int n = 3; n <= 9; ++n) {
    SCOPED_TRACE(n);
    if (n > 3) t.Update(0.0f);
    ASSERT_EQ(t.tracks().size(), 1u);
    const Track& tr = t.tracks()[0];
    const int misses = n - 2;
    alpha += ((misses <= 3 ? 1.0 : 0.0) - alpha) * 0.2;
    EXPECT_EQ(tr.misses, misses);
    EXPECT_NEAR(tr.age, n / 60.0, 1e-6);
    EXPECT_NEAR(tr.alpha, alpha, 1e-6);
    EXPECT_EQ(tr.target[0], to);
    EXPECT_NEAR(tr.cur[0], to - (to - from) * std::pow(0.3, n - 1), 1e-6);
  }
}

TEST(BlobTrackerUpdate, DistanceOfExactlyMatchLimitDoesNotMatch) {
  // Centres 6 / 50 and 5 / 50 apart in x; in float the first is exactly 0.12f.
  const struct {
    int col;
    bool matches;
  } cases[] = {{8, false}, {7, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.col);
    BlobTracker t;
    ExtractBars(t, {{2, 20}});
    ExtractBars(t, {{c.col, 20}});
    const Detection& d = t.detections()[0];
    const Track& first = t.tracks()[0];
    if (!c.matches) {
      const float dx = (d.x0 + d.x1) * 0.5f - (2 / 50.0f + 5 / 50.0f) * 0.5f;
      ASSERT_EQ(std::sqrt(dx * dx), 0.12f);
    }
    EXPECT_EQ(first.misses, c.matches ? 0 : 1);
    ASSERT_EQ(t.tracks().size(), c.matches ? 1u : 2u);
    if (!c.matches) {
      EXPECT_EQ(t.tracks()[1].id, 2);
    }
  }
}

TEST(BlobTrackerUpdate, OlderTrackChoosesFirst) {
  BlobTracker t;
  ExtractBars(t, {{10, 10}, {10, 14}});
  ASSERT_EQ(t.tracks().size(), 2u);
  // One detection, nearer to the younger track's centre (0.022) than to the older's (0.063).
  ExtractBars(t, {{11, 13}});
  ASSERT_EQ(t.tracks().size(), 2u);
  EXPECT_EQ(t.tracks()[0].misses, 0);
  EXPECT_EQ(t.tracks()[0].target[0], 11 / 50.0f);
  EXPECT_EQ(t.tracks()[1].misses, 1);
  EXPECT_EQ(t.nextId(), 3);
  // With a second detection in reach, the younger track takes that one.
  ExtractBars(t, {{11, 13}, {10, 17}});
  EXPECT_EQ(t.tracks()[0].misses, 0);
  EXPECT_EQ(t.tracks()[1].misses, 0);
  EXPECT_EQ(t.tracks()[1].target[1], 17 / 50.0f);
  EXPECT_EQ(t.tracks().size(), 2u);
}

TEST(BlobTrackerUpdate, NoTracksBeyondSixteen) {
  // Slots 8 cells (0.16) apart, so each detection is in reach of one track at most.
  const auto slot = [](int i) { return Bar{(i % 6) * 8, (i / 6) * 8}; };
  std::vector<Bar> first, second, third;
  for (int i = 0; i < 15; ++i) first.push_back(slot(i));
  for (int i = 0; i < 14; ++i) second.push_back(slot(i));
  second.push_back(slot(20));
  second.push_back(slot(21));
  for (int i = 18; i < 34; ++i) third.push_back(slot(i == 20 ? 35 : i));  // clear of all tracks
  BlobTracker t;
  ExtractBars(t, first);
  ASSERT_EQ(t.tracks().size(), 15u);
  ExtractBars(t, second);  // 14 matched, 1 missing, room for one of the two new detections
  ASSERT_EQ(t.tracks().size(), 16u);
  EXPECT_EQ(t.tracks()[14].misses, 1);
  EXPECT_EQ(t.tracks()[15].id, 16);
  EXPECT_EQ(t.tracks()[15].target[0], slot(20).col / 50.0f);
  EXPECT_EQ(t.nextId(), 17);
  ExtractBars(t, third);  // all far from every track: ignored while 16 exist
  EXPECT_EQ(t.tracks().size(), 16u);
  EXPECT_EQ(t.nextId(), 17);
}

TEST(BlobTrackerUniforms, UnusedEntriesAreZero) {
  float box[16][4], info[16][4];
  int count = -1;
  const auto fillGarbage = [&] {
    for (int i = 0; i < 16; ++i)
      for (int j = 0; j < 4; ++j) box[i][j] = info[i][j] = 7.0f;
  };
  BlobTracker t;
  fillGarbage();
  t.FillUniforms(box, info, &count);
  EXPECT_EQ(count, 0);
  for (int i = 0; i < 16; ++i)
    for (int j = 0; j < 4; ++j) ASSERT_TRUE(box[i][j] == 0.0f && info[i][j] == 0.0f) << i;

  ExtractBars(t, {{10, 10}, {30, 30}});
  fillGarbage();
  t.FillUniforms(box, info, &count);
  ASSERT_EQ(count, 2);
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 4; ++j) {
      const Track* tr = i < 2 ? &t.tracks()[static_cast<size_t>(i)] : nullptr;
      EXPECT_EQ(box[i][j], tr ? tr->cur[j] : 0.0f) << i;
    }
    const Track* tr = i < 2 ? &t.tracks()[static_cast<size_t>(i)] : nullptr;
    EXPECT_EQ(info[i][0], tr ? tr->alpha : 0.0f);
    EXPECT_EQ(info[i][1], tr ? static_cast<float>(tr->id) : 0.0f);
    EXPECT_EQ(info[i][2], tr ? tr->area : 0.0f);
    EXPECT_EQ(info[i][3], tr ? tr->age : 0.0f);
  }
}

}  // namespace
}  // namespace zul
