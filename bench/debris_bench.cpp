// The debris layer's cost at 1920 × 1080 with all 96 pieces alive, beside a pass-through
// plug-in frame of the same run: the whole frame with and without debris, and the debris stage
// alone, culled and with the plain loop over all pieces per pixel.
//   zul_bench_debris [--frames N] [--size WxH] [--material N]
// Prints one table; on llvmpipe the ratios mean more than the times.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "effects/ripple/qira_ripple.h"
#include "framework/debris/debris_layer.h"
#include "tools/host/demo_scene.h"
#include "tools/host/frame_io.h"
#include "tools/host/gl_context.h"
#include "tools/host/session.h"
#include "tools/host/switches.h"

namespace {

using Clock = std::chrono::steady_clock;
using zulhost::Median;

template <class F>
double TimeMs(F&& f) {
  glFinish();
  const auto start = Clock::now();
  f();
  glFinish();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// All 96 pieces alive: spread over the frame and overlapping, a third resting near the floor,
// in front of and behind the performer, moving.
void FillPieces(const zul::DebrisLayer& layer, int variant) {
  std::vector<float> rows[4];
  for (auto& r : rows) r.assign(zul::kDebrisPieces * 4, 0.0f);
  for (int i = 0; i < zul::kDebrisPieces; ++i) {
    const float fi = static_cast<float>(i);
    const float a = std::fmod(fi * 0.618034f + static_cast<float>(variant) * 0.01f, 1.0f);
    const float b = std::fmod(fi * 0.381966f + 0.2f, 1.0f);
    const float state[4][4] = {
        {0.1f + 0.8f * a, i % 3 == 0 ? 0.04f + 0.03f * b : 0.2f + 0.7f * b, 0.4f * (a - 0.5f),
         0.6f * (b - 0.5f)},
        {0.4f + 0.6f * b, 0.1f, 6.0f * a, 1.0f},
        {0.012f + 0.02f * b, 97.0f * a, 0.0f, 1.0f},
        {1.2f * (b - 0.4f), 0.0f, 3.0f * b, 0.5f}};
    for (int k = 0; k < 4; ++k) std::copy_n(state[k], 4, &rows[k][i * 4]);
  }
  for (int k = 0; k < 4; ++k) {
    glBindTexture(GL_TEXTURE_2D, layer.State(k).texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, zul::kDebrisPieces, 1, GL_RGBA, GL_FLOAT,
                    rows[k].data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);
}

// The ripple, optionally with the render pass that visits every piece for every pixel.
class BenchRipple : public zul::QIRA_Ripple {
 public:
  explicit BenchRipple(bool referenceLoop) {
    if (referenceLoop) MutableDebris().SetProgramTexts(zul::DebrisPrograms(true));
  }
  zul::DebrisLayer& Layer() { return MutableDebris(); }
  bool Set(const char* name, float value) {
    const int i = Params().Find(name);
    return i >= 0 && SetParam(static_cast<uint32_t>(i), value);
  }
};

struct Run {
  double frameMs = 0;   // whole frame
  double debrisMs = 0;  // debris stage alone
};

// `frames` timed frames of one in-process ripple after a warm-up; with debris, every frame
// starts from the same 96 living pieces.
bool TimeRipple(bool debris, bool referenceLoop, int material, int w, int h, int frames,
                zulhost::HostFramebuffer& out, zulhost::InputTexture& in, Run* run) {
  BenchRipple fx(referenceLoop);
  const ff::Viewport vp{0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
  if (fx.InitGL(vp) != ff::kSuccess) return false;
  fx.Set("Material", debris ? static_cast<float>(material) : 0.0f);
  fx.Set("Debris", 1.0f);
  std::vector<double> frameMs, debrisMs;
  zulhost::Image picture;
  bool ok = true;
  for (int i = 0; i < frames + 5 && ok; ++i) {
    const double t = 1.0 + i / 30.0;
    zulhost::RenderDemoFrame(t, w, h, false, &picture);
    std::string error;
    ok = in.Upload(picture, false, &error);
    if (debris && fx.Debris().State(0).Exists()) FillPieces(fx.Debris(), i);
    out.Bind();
    out.Clear();
    fx.FixHostTimeUnit(kit::HostTimeUnit::kSeconds);
    fx.SetHostTime(t);
    ff::TextureRecord rec = in.record();
    ff::TextureRecord* list[] = {&rec};
    const ff::ProcessOpenGL frame{1, list, out.fbo()};
    const double ms = TimeMs([&] { ok = ok && fx.ProcessOpenGL(frame) == ff::kSuccess; });
    if (i >= 5) frameMs.push_back(ms);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  // The debris stage alone: the same step again on the last frame's fields and picture.
  if (ok && debris) {
    zul::DebrisLayer& layer = fx.Layer();
    zul::DebrisControls f;
    f.materialOption = material;
    f.preferredMaterial = 3;
    f.hostViewport[2] = w;
    f.hostViewport[3] = h;
    kit::ScreenQuad quad;
    ok = quad.Initialise();
    for (int i = 0; i < frames && ok; ++i) {
      FillPieces(layer, i);
      out.Bind();
      debrisMs.push_back(TimeMs([&] { layer.Step(fx.LastFields(), f, quad); }));
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    quad.Release();
  }
  fx.DeInitGL();
  run->frameMs = Median(frameMs);
  run->debrisMs = Median(debrisMs);
  return ok;
}

// The pass-through plug-in's frame as a host runs it (a layer of a host session); -1 when a
// frame fails.
double TimePassThrough(zulhost::Layer& passThrough, int w, int h, int frames) {
  std::string error;
  std::vector<double> ms;
  zulhost::Image picture;
  for (int i = 0; i < frames + 5; ++i) {
    const double t = 1.0 + i / 30.0;
    zulhost::RenderDemoFrame(t, w, h, false, &picture);
    bool ok = passThrough.Upload(picture, false, &error);
    const double frameMs = TimeMs([&] { ok = ok && passThrough.Frame(t, 0.0, &error); });
    if (!ok) return -1;
    if (i >= 5) ms.push_back(frameMs);
  }
  return Median(ms);
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 20, w = 1920, h = 1080, material = 5;  // Water
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--frames")) frames = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--size")) std::sscanf(argv[i + 1], "%dx%d", &w, &h);
    if (!std::strcmp(argv[i], "--material")) material = std::atoi(argv[i + 1]);
  }
  std::string error;
  auto context = zulhost::GlContext::Create(false, &error);
  if (!context) {
    std::fprintf(stderr, "no OpenGL context: %s\n", error.c_str());
    return 1;
  }
  zulhost::HostFramebuffer out;
  zulhost::InputTexture in;
  if (!out.Create(w, h, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  zulhost::Session session(zulhost::ContractCheck::kOff);
  const zulhost::LoadedPlugin* plugin = session.Load(ZUL_PASSTHROUGH_PATH, &error);
  zulhost::Layer* passThrough = plugin != nullptr ? session.Add(*plugin, w, h, &error) : nullptr;
  if (passThrough == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The pass-through is timed before and after the ripple runs and the lower median taken, so a
  // burst of load on a shared machine during one of them does not skew every ratio.
  const double before = TimePassThrough(*passThrough, w, h, frames);
  Run plain, culled, literal;
  bool ok = before > 0 && TimeRipple(false, false, material, w, h, frames, out, in, &plain) &&
            TimeRipple(true, false, material, w, h, frames, out, in, &culled);
  const double after = ok ? TimePassThrough(*passThrough, w, h, frames) : -1;
  const double base = std::min(before, after);
  // The plain loop costs seconds a frame: a few frames tell its cost.
  ok = ok && after > 0 &&
       TimeRipple(true, true, material, w, h, std::min(frames, 4), out, in, &literal);
  out.Release();
  in.Release();
  ok = session.Close() && ok;
  if (!ok) {
    std::fprintf(stderr, "a benchmark frame failed\n");
    return 1;
  }
  std::printf("debris bench %dx%d, material option %d, 96 pieces alive, median of %d frames\n",
              w, h, material, frames);
  std::printf("pass-through before %.2f ms, after %.2f ms\n", before, after);
  std::printf("renderer: %s\n", context->Describe().c_str());
  std::printf("%-38s %10s %14s\n", "", "ms", "x pass-through");
  const auto row = [&](const char* what, double ms) {
    std::printf("%-38s %10.2f %14.2f\n", what, ms, ms / base);
  };
  row("pass-through frame", base);
  row("ripple frame without debris", plain.frameMs);
  row("ripple frame with debris", culled.frameMs);
  row("debris stage, culled", culled.debrisMs);
  row("debris stage, loop over all pieces", literal.debrisMs);
  std::printf("frame with debris / without: %.2f; culled stage / full loop: %.2f\n",
              culled.frameMs / plain.frameMs, culled.debrisMs / literal.debrisMs);
  return 0;
}
