// How an input of one aspect fills an output of another: inside it with transparent bars
// (contain), over all of it with the overflow cut (cover), or stretched. One rectangle
// arithmetic serves the PNG inputs (resampled here) and the video inputs (ffmpeg's filters).
// No GL.
#pragma once

#include <string>

#include "tools/host/image.h"

namespace zulhost {

enum class FitMode { kContain, kCover, kStretch };
bool ParseFitMode(const std::string& text, FitMode* mode);
const char* FitModeName(FitMode mode);

// Where the scaled input lies in the output: its size, and its top-left corner (negative for
// the part cover cuts off). Sides are at least 1.
struct FitRect {
  int x = 0, y = 0, width = 0, height = 0;
};
FitRect FitInto(int srcWidth, int srcHeight, int dstWidth, int dstHeight, FitMode mode);

// A premultiplied picture brought to width x height by `mode` (bars transparent).
Image FitPicture(const Image& src, int width, int height, FitMode mode);

// The ffmpeg filter chain that does the same to a video of srcWidth x srcHeight, ending in
// RGBA at width x height.
std::string FitFilter(int srcWidth, int srcHeight, int width, int height, FitMode mode);

// What the banner says: "fit contain: bars left and right", "" when the aspects agree.
std::string FitDescription(int srcWidth, int srcHeight, int width, int height, FitMode mode);

}  // namespace zulhost
