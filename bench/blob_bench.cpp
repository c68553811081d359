// CPU cost of blob extraction plus one tracking update per frame on a 480 x 270 field,
// the field size of a 16:9 picture. Prints microseconds per frame (process CPU time and wall).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

#include "blobs/blob_tracker.h"

namespace {

constexpr int kW = 480;
constexpr int kH = 270;

struct Scene {
  const char* name;
  std::vector<float> data;
};

// Four floats per cell, all zero: 480 * 270 * 4 = 518,400 floats. The cast comes first so the
// product is worked out in size_t.
std::vector<float> Blank() { return std::vector<float>(static_cast<size_t>(kW) * kH * 4, 0.0f); }

// Sets only the first float of each cell, which is the channel main asks Extract for (0). Every
// cell is tested, and those exactly on the radius count as inside.
void Disc(std::vector<float>& d, float cx, float cy, float r) {
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const float dx = static_cast<float>(x) - cx, dy = static_cast<float>(y) - cy;
      if (dx * dx + dy * dy <= r * r) d[(static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 4] = 1.0f;
    }
}

// Centres sit in the middle of nx by ny equal tiles. Discs(3, 2, 30) puts them at x = 80, 240, 400
// and y = 67.5, 202.5, so discs 60 wide stay well apart and count as separate blobs.
std::vector<float> Discs(int nx, int ny, float r) {
  std::vector<float> d = Blank();
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      Disc(d, (static_cast<float>(i) + 0.5f) * kW / static_cast<float>(nx),
           (static_cast<float>(j) + 0.5f) * kH / static_cast<float>(ny), r);
  return d;
}

// Every 4 x 4 cell on or off at random: thousands of small regions, the worst case for growing.
std::vector<float> RandomCells() {
  std::vector<float> d = Blank();
  // A fixed seed gives the same cells on each run, so timings can be compared between runs.
  std::mt19937 rng(7);
  // Whole cells only: 270 / 4 = 67 rows of cells, so field rows 268 and 269 stay zero.
  for (int cy = 0; cy < kH / 4; ++cy)
    for (int cx = 0; cx < kW / 4; ++cx) {
      if ((rng() & 1u) == 0) continue;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
          d[(static_cast<size_t>(cy * 4 + y) * kW + static_cast<size_t>(cx * 4 + x)) * 4] = 1.0f;
    }
  return d;
}

}  // namespace

int main() {
  std::vector<Scene> scenes;
  scenes.push_back({"empty field", Blank()});
  scenes.push_back({"6 blobs", Discs(3, 2, 30.0f)});
  scenes.push_back({"24 blobs", Discs(6, 4, 14.0f)});
  std::vector<float> full(static_cast<size_t>(kW) * kH * 4, 1.0f);
  scenes.push_back({"fully on", full});
  scenes.push_back({"random cells 50%", RandomCells()});

  constexpr int kWarm = 50;
  constexpr int kFrames = 2000;
  // Sums the detections so that the extraction has a visible result; the exit code is 1 if the sum
  // stays zero.
  size_t sink = 0;
  std::printf("Extract + Update at %d x %d, %d frames each\n", kW, kH, kFrames);
  for (const Scene& s : scenes) {
    // A new tracker per scene, so no tracks carry over from the scene before.
    zul::BlobTracker t;
    for (int i = 0; i < kWarm; ++i) t.Extract(s.data.data(), kW, kH, 0, 0.3f, 16.0f, 0.6f);
    const std::clock_t c0 = std::clock();
    const auto w0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
      t.Extract(s.data.data(), kW, kH, 0, 0.3f, 16.0f, 0.6f);
      sink += t.detections().size();
    }
    const auto w1 = std::chrono::steady_clock::now();
    const std::clock_t c1 = std::clock();
    // Clock ticks to microseconds per frame: one second of CPU time over 2000 frames prints as
    // 500.
    const double cpuUs = static_cast<double>(c1 - c0) * 1e6 / CLOCKS_PER_SEC / kFrames;
    const double wallUs = std::chrono::duration<double, std::micro>(w1 - w0).count() / kFrames;
    std::printf("  %-18s %7.1f us/frame CPU  %7.1f us/frame wall  (%zu detections, %zu tracks)\n",
                s.name, cpuUs, wallUs, t.detections().size(), t.tracks().size());
  }
  return sink == 0 ? 1 : 0;
}
