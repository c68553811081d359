// What two programs with the same maths may differ by on any conformant driver. A compiler may
// fuse a multiply and an add in one program and not in the other, or order a sum differently,
// each within the precision GLSL allows; zink even draws one program first with a quickly
// linked pipeline and then with an optimised one. llvmpipe happens to give identical bytes,
// zink does not. A last-bit difference moves an 8-bit channel by at most one level, except at
// a pixel whose value sits on a step of the picture (a ring's edge, a threshold, the wrap of a
// phase, a piece's rim), which it may move by any amount; a step crosses a handful of pixels
// of a frame. So: one level everywhere, and any amount on at most one pixel in 10,000 of a
// run or 3 pixels a frame, whichever is more (zink: up to 5 levels on at most 2 pixels of a
// frame). A program that leaves out work some pixels need (a branch, a piece) changes the
// picture over an area, far more pixels than that.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tools/host/image.h"

namespace zultest {

constexpr int kRoundingLevels = 1;
constexpr double kStepPixelShare = 1e-4;
constexpr int kStepPixelsPerFrame = 3;

// Frames of two programs compared over a run.
class RoundingComparison {
 public:
  void Add(const zulhost::Image& a, const zulhost::Image& b) {
    const zulhost::ImageDiff d = zulhost::CompareImages(a, b, kRoundingLevels);
    sameSize_ = sameSize_ && d.sameSize;
    worst_ = std::max(worst_, d.maxAbs);
    overRounding_ += d.pixelsOver;
    differing_ += zulhost::CompareImages(a, b, 0).pixelsOver;
    pixels_ += static_cast<long long>(a.width) * a.height;
    ++frames_;
  }
  ::testing::AssertionResult Within() const {
    if (!sameSize_) return ::testing::AssertionFailure() << "the pictures differ in size";
    const double allowed = std::max(kStepPixelShare * static_cast<double>(pixels_),
                                    static_cast<double>(kStepPixelsPerFrame) * frames_);
    if (static_cast<double>(overRounding_) <= allowed) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << Figures();
  }
  // "12 of 432000 pixel frames differ (3 by more than 1 level), worst 5 levels".
  std::string Figures() const {
    char text[160];
    std::snprintf(text, sizeof text,
                  "%lld of %lld pixel frames differ (%lld by more than %d level), worst %d levels",
                  differing_, pixels_, overRounding_, kRoundingLevels, worst_);
    return text;
  }
  long long Differing() const { return differing_; }

 private:
  bool sameSize_ = true;
  int worst_ = 0;
  long long overRounding_ = 0, differing_ = 0, pixels_ = 0;
  int frames_ = 0;
};

}  // namespace zultest
