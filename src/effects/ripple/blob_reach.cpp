/*
 * Marks in a coarse grid which blobs' discs touch each cell, and looks up the set for a point.
 * ComputeBlobReach compares the radius with the distance from each blob's centre to the nearest
 * point of each cell. ReachAt unpacks what Add packed, so the cell numbering and the half-word
 * layout must change in both together.
 */
#include "effects/ripple/blob_reach.h"

#include <algorithm>
#include <cmath>

namespace zul {

namespace {

// Far more than the rounding of the program's distance (its pixel positions, the centre and
// the length are floats), far less than a cell.
constexpr double kMargin = 1e-3;
constexpr int kMaxBlobs = 16;

// Cell 33 goes to word 16, shifted by 16. Bits above the low 16 would spill into the neighbouring
// cell's set.
void Add(BlobReach& reach, int cell, uint32_t bits) {
  reach[static_cast<size_t>(cell / 2)] |= bits << ((cell & 1) * 16);
}

}  // namespace

BlobReach ComputeBlobReach(const float box[][4], int count, float radius, float aspect) {
  BlobReach reach{};
  const int n = std::clamp(count, 0, kMaxBlobs);
  if (n == 0) return reach;
  const bool usable = std::isfinite(radius) && radius > 0.0f && std::isfinite(aspect) &&
                      aspect > 0.0f;
  if (!usable) {
    // For n = 5 this is 31, bits 0 to 4.
    const uint32_t all = (n == kMaxBlobs) ? 0xFFFFu : ((1u << n) - 1u);
    for (int cell = 0; cell < kReachColumns * kReachRows; ++cell) Add(reach, cell, all);
    return reach;
  }
  const double reachSq = (radius + kMargin) * (radius + kMargin);
  for (int i = 0; i < n; ++i) {
    const double cx = (static_cast<double>(box[i][0]) + box[i][2]) * 0.5 * aspect;
    const double cy = (static_cast<double>(box[i][1]) + box[i][3]) * 0.5;
    if (!std::isfinite(cx) || !std::isfinite(cy)) continue;  // the program's rings: none either
    for (int row = 0; row < kReachRows; ++row) {
      const double y0 = static_cast<double>(row) / kReachRows;
      const double y1 = static_cast<double>(row + 1) / kReachRows;
      // At most one difference is positive, and 0 wins when the centre lies within the row's span.
      // For row 0 (0 to 0.056) and cy = 0.1, dy is about 0.044.
      const double dy = std::max({y0 - cy, 0.0, cy - y1});
      for (int col = 0; col < kReachColumns; ++col) {
        const double x0 = static_cast<double>(col) / kReachColumns * aspect;
        const double x1 = static_cast<double>(col + 1) / kReachColumns * aspect;
        const double dx = std::max({x0 - cx, 0.0, cx - x1});
        if (dx * dx + dy * dy <= reachSq) Add(reach, row * kReachColumns + col, 1u << i);
      }
    }
  }
  return reach;
}

uint32_t ReachAt(const BlobReach& reach, float u, float v) {
  // Converting NaN or infinity to int is undefined, so this comes before the casts. The clamp then
  // handles the far edge: u = 1 gives column 32, which becomes 31.
  if (!std::isfinite(u)) u = 0.0f;
  if (!std::isfinite(v)) v = 0.0f;
  const int col = std::clamp(static_cast<int>(u * kReachColumns), 0, kReachColumns - 1);
  const int row = std::clamp(static_cast<int>(v * kReachRows), 0, kReachRows - 1);
  const int cell = row * kReachColumns + col;
  return (reach[static_cast<size_t>(cell / 2)] >> ((cell & 1) * 16)) & 0xFFFFu;
}

}  // namespace zul
