// The cells' blob sets: never short (every point within Radius of a blob's centre finds the blob
// in its cell, whatever the aspect), yet small (a small ring stays in a few cells), with the
// safe fallbacks for a count, radius or aspect out of range.
#include "effects/ripple/blob_reach.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cmath>
#include <limits>
#include <random>

namespace zul {
namespace {

void Centre(float box[4], float u, float v, float half) {
  box[0] = u - half;
  box[1] = v - half;
  box[2] = u + half;
  box[3] = v + half;
}

int CellsWith(const BlobReach& reach, int blob) {
  int cells = 0;
  for (int row = 0; row < kReachRows; ++row) {
    for (int col = 0; col < kReachColumns; ++col) {
      const float u = (col + 0.5f) / kReachColumns, v = (row + 0.5f) / kReachRows;
      if ((ReachAt(reach, u, v) >> blob) & 1u) ++cells;
    }
  }
  return cells;
}

TEST(BlobReach, EveryPointWithinRadiusFindsTheBlobInItsCell) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-0.3f, 1.3f), size(0.0f, 0.2f);
  struct Case {
    float aspect, radius;
  } cases[] = {{16.0f / 9.0f, 0.35f}, {16.0f / 9.0f, 0.05f}, {0.4f, 0.2f}, {5.0f, 0.07f},
               {1.0f, 1.0f}};
  for (const Case& c : cases) {
    float box[16][4];
    for (auto& b : box) Centre(b, pos(rng), pos(rng), size(rng));
    const BlobReach reach = ComputeBlobReach(box, 16, c.radius, c.aspect);
    // Points on a grid finer than the cells, including the cells' own borders and the picture's.
    constexpr int kSteps = 320;
    for (int j = 0; j <= kSteps; ++j) {
      for (int i = 0; i <= kSteps; ++i) {
        const float u = static_cast<float>(i) / kSteps, v = static_cast<float>(j) / kSteps;
        const uint32_t bits = ReachAt(reach, u, v);
        for (int b = 0; b < 16; ++b) {
          const float cx = (box[b][0] + box[b][2]) * 0.5f * c.aspect;
          const float cy = (box[b][1] + box[b][3]) * 0.5f;
          if (std::hypot(u * c.aspect - cx, v - cy) > c.radius) continue;
          ASSERT_TRUE((bits >> b) & 1u) << "aspect " << c.aspect << " radius " << c.radius
                                        << " blob " << b << " at " << u << "," << v;
        }
      }
    }
  }
}

TEST(BlobReach, ASmallRingStaysInAFewCells) {
  float box[2][4];
  Centre(box[0], 0.5f, 0.5f, 0.01f);
  Centre(box[1], 3.0f, 3.0f, 0.01f);  // far outside the picture
  const BlobReach reach = ComputeBlobReach(box, 2, 0.05f, 16.0f / 9.0f);
  // A disc of radius 0.05 in a grid of cells 1/18 high and (16/9)/32 wide: at most 3 × 3 cells.
  EXPECT_GE(CellsWith(reach, 0), 4);
  EXPECT_LE(CellsWith(reach, 0), 9);
  EXPECT_EQ(CellsWith(reach, 1), 0);
}

TEST(BlobReach, CountRadiusAndAspectOutOfRange) {
  float box[16][4];
  for (int i = 0; i < 16; ++i) Centre(box[i], 0.02f, 0.02f, 0.01f);  // all in the first cell
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    int count;
    float radius, aspect;
    int blobsFarAway;  // blobs in the opposite corner's cell
  } cases[] = {
      {"no blobs", 0, 0.1f, 1.5f, 0},
      {"negative count", -3, 0.1f, 1.5f, 0},
      {"count past sixteen", 1000, 0.1f, 1.5f, 0},
      {"NaN radius: every blob everywhere", 5, nan, 1.5f, 5},
      {"zero radius: every blob everywhere", 16, 0.0f, 1.5f, 16},
      {"infinite aspect: every blob everywhere", 3, 0.1f, inf, 3},
      {"NaN aspect: every blob everywhere", 16, 0.1f, nan, 16},
  };
  for (const Case& c : cases) {
    const BlobReach reach = ComputeBlobReach(box, c.count, c.radius, c.aspect);
    const int expectNear = std::max(0, std::min(c.count, 16));
    EXPECT_EQ(static_cast<int>(std::bitset<32>(ReachAt(reach, 0.01f, 0.01f)).count()), expectNear)
        << c.what;
    EXPECT_EQ(static_cast<int>(std::bitset<32>(ReachAt(reach, 0.99f, 0.99f)).count()),
              c.blobsFarAway)
        << c.what;
  }
}

// Two cells share a word: the odd cell's set sits in the high half, and blob 15 in bit 15.
TEST(BlobReach, OddAndEvenCellsKeepTheirOwnSets) {
  float box[16][4];
  for (int i = 0; i < 16; ++i) Centre(box[i], 5.0f, 5.0f, 0.0f);  // out of reach
  Centre(box[15], 0.5f / kReachColumns, 0.5f / kReachRows, 0.0f);      // cell 0
  Centre(box[3], 1.5f / kReachColumns, 0.5f / kReachRows, 0.0f);       // cell 1
  const BlobReach reach = ComputeBlobReach(box, 16, 0.001f, 1.0f);
  EXPECT_EQ(reach[0], (1u << 15) | ((1u << 3) << 16));
  EXPECT_EQ(ReachAt(reach, 0.5f / kReachColumns, 0.5f / kReachRows), 1u << 15);
  EXPECT_EQ(ReachAt(reach, 1.5f / kReachColumns, 0.5f / kReachRows), 1u << 3);
}

}  // namespace
}  // namespace zul
