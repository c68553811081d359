/*
 * Declares the matte's parameters, reads them back as clamped controls, and derives from them the
 * numbers the passes work with: the picture region, the threshold ramp, the grow reach, the guide
 * size and the temporal weight. Values flow one way, from the parameter list through
 * ReadAlphaControls into a plain struct, and no state is kept between calls. The derived functions
 * clamp their inputs again, so they can be called with raw numbers. The work count at the end
 * reuses the same reach and guide size functions, so a change to those changes the counts as well.
 */
#include "alpha/alpha_controls.h"

#include <algorithm>
#include <cmath>

namespace zul::alpha {

// ReadAlphaControls fetches these by index constants, so adding, removing or reordering a
// parameter means changing those constants too.
void AddAlphaParams(kit::ParamList& params) {
  params.BeginGroup("Network");
  params.AddOption("Model", {"General", "Landscape (fast)"}, 0);
  params.BeginGroup("Matte");
  params.AddRange("Threshold", 0.5f, 0.0f, 1.0f);
  params.AddRange("Softness", 0.2f, 0.0f, 1.0f);
  params.AddRange("Grow", 0.0f, -1.0f, 1.0f);
  params.BeginGroup("Edges");
  params.AddRange("Refine", 0.8f, 0.0f, 1.0f);
  params.AddRange("Smooth", 0.5f, 0.0f, 1.0f);
  params.BeginGroup("Region");
  params.AddRange("Zoom", 1.0f, 1.0f, 4.0f);
  params.AddRange("Center_X", 0.5f, 0.0f, 1.0f);
  params.AddRange("Center_Y", 0.5f, 0.0f, 1.0f);
  params.BeginGroup("Output");
  params.AddOption("Invert", {"Off", "On"}, 0);
  params.AddOption("Output", {"Cut-out", "Matte", "Overlay"}, 0);
  // Runs after the last add so that every parameter gets a label: "Center_X" is shown as "Center
  // X", while `name` keeps its underscore for lookups.
  for (kit::Param& p : params.All()) {
    p.displayName = p.name;
    std::replace(p.displayName.begin(), p.displayName.end(), '_', ' ');
  }
}

namespace {

// The value of parameter `index` clamped to its range; its default when missing or not finite.
float Value(const kit::ParamList& params, uint32_t index, float fallback) {
  const kit::Param* p = params.At(index);
  if (p == nullptr) return fallback;
  // Tested before the clamp because NaN fails every comparison and would pass through std::clamp
  // unchanged.
  if (!std::isfinite(p->value)) return p->defaultValue;
  return std::clamp(p->value, p->minValue, p->maxValue);
}

int Option(const kit::ParamList& params, uint32_t index, int count) {
  const float v = Value(params, index, 0.0f);
  // Rounds to the nearest choice, so 1.6 picks option 2, then limits it to the `count` choices. A
  // missing parameter gives choice 0.
  return std::clamp(static_cast<int>(std::lround(v)), 0, count - 1);
}

float Finite(float v, float fallback) {
  return std::isfinite(v) ? v : fallback;
}

}  // namespace

AlphaControls ReadAlphaControls(const kit::ParamList& params) {
  // The struct's own initial values serve as fallbacks for missing parameters; a value that is not
  // finite takes the default set in AddAlphaParams.
  AlphaControls c;
  c.model = Option(params, kModel, 2);
  c.threshold = Value(params, kThreshold, c.threshold);
  c.softness = Value(params, kSoftness, c.softness);
  c.grow = Value(params, kGrow, c.grow);
  c.refine = Value(params, kRefine, c.refine);
  c.smooth = Value(params, kSmooth, c.smooth);
  c.zoom = Value(params, kZoom, c.zoom);
  c.region = RegionFor(c.zoom, Value(params, kCenterX, 0.5f), Value(params, kCenterY, 0.5f));
  c.invert = Option(params, kInvert, 2) == 1;
  // The cast relies on OutputMode numbering its values in the order of the option's texts, and on
  // the count 3 matching them.
  c.output = static_cast<OutputMode>(Option(params, kOutput, 3));
  return c;
}

Region RegionFor(float zoom, float centerX, float centerY) {
  const float z = std::clamp(Finite(zoom, 1.0f), 1.0f, 4.0f);
  const float half = 0.5f / z;
  // The centre is pushed inwards so the region stays inside the frame: zoom 2 with centre 0.9
  // gives half 0.25, centre 0.75 and a region from 0.5 to 1. Zoom is at least 1, so half is at
  // most 0.5 and the clamp's bounds never cross.
  const float cx = std::clamp(Finite(centerX, 0.5f), half, 1.0f - half);
  const float cy = std::clamp(Finite(centerY, 0.5f), half, 1.0f - half);
  if (z == 1.0f) return Region{};  // exactly the whole frame
  return Region{cx - half, cy - half, cx + half, cy + half};
}

Ramp RampFor(float threshold, float softness) {
  const float t = std::clamp(Finite(threshold, 0.5f), 0.0f, 1.0f);
  const float s = std::clamp(Finite(softness, 0.0f), 0.0f, 1.0f);
  // Threshold 0.5 with softness 0.2 gives 0.4 to 0.6. Softness 0 makes both ends equal, and near
  // threshold 0 or 1 an end can lie outside 0 to 1.
  return Ramp{t - 0.5f * s, t + 0.5f * s};
}

GrowReach GrowReachFor(float grow, float zoom, int maskW, int maskH, int frameW, int frameH) {
  // Only the amount counts here; growing and shrinking by the same amount reach equally far.
  const float g = std::fabs(std::clamp(Finite(grow, 0.0f), -1.0f, 1.0f));
  const float z = std::clamp(Finite(zoom, 1.0f), 1.0f, 4.0f);
  const float aspect =
      static_cast<float>(std::max(1, frameH)) / static_cast<float>(std::max(1, frameW));
  // 2 % of the frame's height is 2 % × zoom of the region's height (maskH texels) and
  // 2 % × zoom × H / W of the region's width (maskW texels).
  GrowReach r;
  // At grow 1, zoom 1, a 256 x 256 mask and a 1920 x 1080 frame this is 5.12 texels down and 2.88
  // across, before the cap, which applies to each axis separately.
  r.y = std::min(kMaxGrowTexels, 0.02f * g * z * static_cast<float>(std::max(0, maskH)));
  r.x = std::min(kMaxGrowTexels, 0.02f * g * z * aspect * static_cast<float>(std::max(0, maskW)));
  return r;
}

GuideSize GuideSizeFor(int w, int h) {
  const double ww = std::max(1, w);
  const double hh = std::max(1, h);
  // The scale never exceeds 1, so small frames are not enlarged; a longer side of twice
  // kGuideMaxSide halves both sides.
  const double scale = std::min(1.0, kGuideMaxSide / std::max(ww, hh));
  GuideSize g;
  // Keeps the short side of a very narrow frame from rounding to 0.
  g.width = std::max(1, static_cast<int>(std::lround(ww * scale)));
  g.height = std::max(1, static_cast<int>(std::lround(hh * scale)));
  return g;
}

float TemporalKeep(float smooth, float change) {
  const float s = std::clamp(Finite(smooth, 0.0f), 0.0f, 1.0f);
  // A change that is not finite counts as 1, a full change, so nothing of the smoothing is kept.
  const float d = std::fabs(Finite(change, 1.0f));
  // smoothstep(0.04, 0.25, d): below 0.04 all of the smoothing, above 0.25 none.
  const float t = std::clamp((d - 0.04f) / 0.21f, 0.0f, 1.0f);
  const float follow = t * t * (3.0f - 2.0f * t);
  // Smooth 0.5 and change 0.145 give t = 0.5, follow = 0.5 and a result of 0.225. The factor 0.9
  // keeps the result below 1 even at full smoothing.
  return 0.9f * s * (1.0f - follow);
}

MatteWork MatteWorkFor(const AlphaControls& c, int maskW, int maskH, int outW, int outH) {
  MatteWork w;
  const auto pass = [&w](int64_t fragments, int64_t fetchesEach) {
    ++w.passes;
    w.fragments += fragments;
    w.fetches += fragments * fetchesEach;
  };
  // Widened before multiplying, so large sizes do not overflow int.
  const int64_t mask = static_cast<int64_t>(std::max(0, maskW)) * std::max(0, maskH);
  pass(mask, c.smooth > 0.0f ? 2 : 1);  // temporal
  // Growing takes two passes, one per axis. A reach of 2.88 has 2 whole steps and costs 3 + 2 × 2
  // = 7 fetches.
  if (c.grow != 0.0f) {
    const GrowReach r = GrowReachFor(c.grow, c.zoom, maskW, maskH, outW, outH);
    // The centre, both sides of each whole step, and the ring one step further out.
    pass(mask, 3 + 2 * static_cast<int64_t>(std::floor(r.x)));
    pass(mask, 3 + 2 * static_cast<int64_t>(std::floor(r.y)));
  }
  const bool refine = c.refine > 0.0f;
  if (refine) {
    const GuideSize g = GuideSizeFor(outW, outH);
    const int64_t guide = static_cast<int64_t>(g.width) * g.height;
    pass(guide, 5);  // four picture taps and the mask
    // The window spans the radius on both sides plus the centre: a radius of 4 would mean 9
    // fetches.
    const int64_t box = 2 * kGuideRadius + 1;
    for (int i = 0; i < 4; ++i) pass(guide, box);
  }
  const int64_t out = static_cast<int64_t>(std::max(1, outW)) * std::max(1, outH);
  // Noted just before the output pass, so the difference afterwards is that pass alone.
  const int64_t before = w.fetches;
  // Refining costs the output pass a third fetch. With smoothing and refining on and grow at 0,
  // the total is 1 + 1 + 4 + 1 = 7 passes.
  pass(out, refine ? 3 : 2);
  w.outputFetches = w.fetches - before;
  return w;
}

}  // namespace zul::alpha
