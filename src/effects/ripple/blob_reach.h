// Which blobs' rings can reach each cell of a coarse grid over the picture. The main program
// walks only the blobs of its pixel's cell, in the same order as the whole list, so a pixel out
// of every ring's reach pays for no ring at all; the set of a cell is generous (a blob is in it
// when its ring's disc, a little enlarged, touches the cell), never short.
#pragma once

#include <array>
#include <cstdint>

namespace zul {

// 32 × 18 cells over uv (0..1 each way) whatever the output's shape; one 16-bit set per cell,
// bit i for blob i, two cells per word (cell c in word c / 2, the odd cell in the high half).
constexpr int kReachColumns = 32;
constexpr int kReachRows = 18;
constexpr int kReachWords = kReachColumns * kReachRows / 2;
using BlobReach = std::array<uint32_t, kReachWords>;

// Blob i (0 ≤ i < min(count, 16)) is centred on the middle of box[i] (x0, y0, x1, y1 in uv);
// its rings reach `radius` in P units (uv with x scaled by `aspect`, height 1). A radius or an
// aspect that is not a finite positive number puts every blob in every cell.
BlobReach ComputeBlobReach(const float box[][4], int count, float radius, float aspect);

// The blobs of the cell holding uv, as the main program finds them (for tests).
uint32_t ReachAt(const BlobReach& reach, float u, float v);

}  // namespace zul
