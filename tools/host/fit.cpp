/*
 * Places a picture of one size in a frame of another. FitInto works out the rectangle the scaled
 * picture takes, and the rest build on it: FitPicture applies it to pixels in memory, FitFilter
 * writes it as an ffmpeg filter chain, and FitDescription puts the effect into words. A rectangle
 * larger than the frame has a negative offset, which means cropping; a smaller one leaves bars.
 */
#include "tools/host/fit.h"

#include <algorithm>
#include <cmath>

namespace zulhost {

// Names match exactly, in lower case; *mode keeps its value when the result is false.
bool ParseFitMode(const std::string& text, FitMode* mode) {
  if (text == "contain") {
    *mode = FitMode::kContain;
  } else if (text == "cover") {
    *mode = FitMode::kCover;
  } else if (text == "stretch") {
    *mode = FitMode::kStretch;
  } else {
    return false;
  }
  return true;
}

const char* FitModeName(FitMode mode) {
  switch (mode) {
    case FitMode::kContain:
      return "contain";
    case FitMode::kCover:
      return "cover";
    case FitMode::kStretch:
      return "stretch";
  }
  return "?";
}

FitRect FitInto(int sw, int sh, int dw, int dh, FitMode mode) {
  FitRect r{0, 0, dw, dh};
  // An empty source gets the full frame, which also keeps the divisions below away from zero.
  if (mode == FitMode::kStretch || sw <= 0 || sh <= 0) return r;
  // Compared as integers, so that equal aspects are exactly a full-frame rectangle.
  const long long lhs = static_cast<long long>(sw) * dh, rhs = static_cast<long long>(sh) * dw;
  if (lhs == rhs) return r;
  const bool wider = lhs > rhs;  // the input is wider than the output
  // True when the width fills the frame and the height follows: a wider input contained, or a
  // taller one covering. 1920x1080 into 1000x1000 gives 1000x563 at y = 218 for contain, and
  // 1778x1000 at x = -389 for cover.
  if (wider == (mode == FitMode::kContain)) {
    // At least 1, since a very flat input would otherwise round to no height: 10000x1 into 100x100
    // comes to 0.01.
    r.height = std::max(1, static_cast<int>(std::lround(static_cast<double>(dw) * sh / sw)));
  } else {
    r.width = std::max(1, static_cast<int>(std::lround(static_cast<double>(dh) * sw / sh)));
  }
  r.x = (dw - r.width) / 2;
  r.y = (dh - r.height) / 2;
  return r;
}

Image FitPicture(const Image& src, int width, int height, FitMode mode) {
  const FitRect r = FitInto(src.width, src.height, width, height, mode);
  if (r.x == 0 && r.y == 0 && r.width == width && r.height == height) {
    // A picture that already has the right size is copied without resampling.
    return src.width == width && src.height == height ? src : Resize(src, width, height);
  }
  const Image scaled = Resize(src, r.width, r.height);
  Image out(width, height);  // transparent black
  for (int y = 0; y < height; ++y) {
    // From frame to scaled picture: a negative offset starts inside it (x = 0 reads column 389 in
    // the cover example), and pixels outside it stay transparent.
    const int sy = y - r.y;
    if (sy < 0 || sy >= r.height) continue;
    for (int x = 0; x < width; ++x) {
      const int sx = x - r.x;
      if (sx < 0 || sx >= r.width) continue;
      std::copy_n(scaled.Pixel(sx, sy), 4, out.Pixel(x, y));
    }
  }
  return out;
}

std::string FitFilter(int sw, int sh, int width, int height, FitMode mode) {
  const FitRect r = FitInto(sw, sh, width, height, mode);
  const std::string size = std::to_string(width) + ":" + std::to_string(height);
  std::string chain =
      "scale=" + std::to_string(r.width) + ":" + std::to_string(r.height) + ",format=rgba";
  // One side always fills the frame, so either pad or crop is needed, not both. The rgba format
  // comes before pad so that the bars can be transparent.
  if (r.width < width || r.height < height) {
    chain +=
        ",pad=" + size + ":" + std::to_string(r.x) + ":" + std::to_string(r.y) + ":color=black@0";
  } else if (r.width > width || r.height > height) {
    chain += ",crop=" + size + ":" + std::to_string(-r.x) + ":" + std::to_string(-r.y);
  }
  return chain;
}

std::string FitDescription(int sw, int sh, int width, int height, FitMode mode) {
  // Contain is used whatever the mode, because its bars show which way the aspects differ. Bars at
  // the sides mean a narrower input, which cover cuts at top and bottom instead.
  const FitRect r = FitInto(sw, sh, width, height, FitMode::kContain);
  if (r.width == width && r.height == height) return "";
  const bool barsAtSides = r.width < width;
  std::string text = std::string("fit ") + FitModeName(mode) + ": ";
  switch (mode) {
    case FitMode::kContain:
      return text +
             (barsAtSides ? "transparent bars left and right" : "transparent bars above and below");
    case FitMode::kCover:
      return text + (barsAtSides ? "top and bottom cut off" : "left and right cut off");
    case FitMode::kStretch:
      return text + "stretched to the output's aspect";
  }
  return text;
}

}  // namespace zulhost
