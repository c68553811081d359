// Several FFGL plug-ins (builds of one plug-in before and after a change, and a pass-through)
// timed frame by frame in turn, in one process, on the same input: each time step draws one
// frame through every plug-in, one after the other, each ended with glFinish. A burst of load
// on a shared machine then slows all of them alike, so their ratios stay fair where separate
// runs drift apart. Prints per plug-in the median wall time and the mean CPU time of the process
// per frame (all threads: a software rasteriser's workers count), and both as multiples of the
// first plug-in's (give the pass-through first).
//   zul_bench_ab [--size WxH] [--scene demo|busy] [--frames N] [--warmup N]
//                [--param Name=value]... PASSTHROUGH.so A.so [B.so ...]
// A --param goes to every plug-in but the first.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tools/host/busy_scene.h"
#include "tools/host/cpu_time.h"
#include "tools/host/demo_scene.h"
#include "tools/host/frame_io.h"
#include "tools/host/gl_context.h"
#include "tools/host/instance.h"
#include "tools/host/plugin_library.h"
#include "tools/host/switches.h"

namespace {

using Clock = std::chrono::steady_clock;
using zulhost::Median;

struct Layer {
  std::string path;
  std::unique_ptr<zulhost::PluginLibrary> lib;
  std::unique_ptr<zulhost::Instance> instance;
  std::vector<double> wallMs, cpuMs;
};

int Usage() {
  std::fprintf(stderr,
               "usage: zul_bench_ab [--size WxH] [--scene demo|busy] [--frames N] [--warmup N] "
               "[--param Name=value]... PASSTHROUGH.so A.so [B.so ...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int w = 1920, h = 1080, frames = 30, warmup = 3;
  bool busy = false;
  std::vector<std::pair<std::string, std::string>> params;
  std::vector<Layer> layers;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (!std::strcmp(argv[i], "--size") && hasValue) {
      if (std::sscanf(argv[++i], "%dx%d", &w, &h) != 2 || w < 16 || h < 16) return Usage();
    } else if (!std::strcmp(argv[i], "--scene") && hasValue) {
      busy = !std::strcmp(argv[++i], "busy");
    } else if (!std::strcmp(argv[i], "--frames") && hasValue) {
      frames = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--warmup") && hasValue) {
      warmup = std::max(0, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--param") && hasValue) {
      const std::string p = argv[++i];
      const size_t eq = p.find('=');
      if (eq == std::string::npos) return Usage();
      params.emplace_back(p.substr(0, eq), p.substr(eq + 1));
    } else if (argv[i][0] == '-') {
      return Usage();
    } else {
      layers.push_back(Layer{argv[i], nullptr, nullptr, {}, {}});
    }
  }
  if (layers.size() < 2) return Usage();

  std::string error;
  auto context = zulhost::GlContext::Create(false, &error);
  if (!context) {
    std::fprintf(stderr, "no OpenGL context: %s\n", error.c_str());
    return 1;
  }
  zulhost::HostFramebuffer out;
  zulhost::InputTexture in;
  bool ok = out.Create(w, h, &error);
  const ff::Viewport vp{0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
  for (size_t k = 0; k < layers.size() && ok; ++k) {
    Layer& l = layers[k];
    l.lib = zulhost::PluginLibrary::Load(l.path, &error);
    ok = l.lib && l.lib->Initialise();
    if (ok) l.instance = zulhost::Instance::Create(l.lib.get(), vp, nullptr, &error);
    ok = ok && l.instance;
    for (size_t p = 0; ok && k > 0 && p < params.size(); ++p) {
      ok = l.instance->SetParameter(params[p].first, params[p].second, &error);
    }
    if (!ok) error = l.path + ": " + error;
  }
  zulhost::Image picture;
  for (int i = 0; i < warmup + frames && ok; ++i) {
    const double t = i / 30.0;
    if (busy) {
      zulhost::RenderBusyFrame(t, w, h, &picture);
    } else {
      zulhost::RenderDemoFrame(t, w, h, false, &picture);
    }
    ok = in.Upload(picture, false, &error);
    const ff::TextureRecord rec = in.record();
    for (Layer& l : layers) {
      if (!ok) break;
      l.instance->SetTime(t);
      l.instance->SetBeat(120.0f, zulhost::BarPhase(t, 120.0));
      glFinish();
      const auto start = Clock::now();
      const double cpu = zulhost::ProcessCpuMs();
      ok = l.instance->Process(&rec, out, &error);
      glFinish();
      if (i < warmup) continue;
      l.cpuMs.push_back(zulhost::ProcessCpuMs() - cpu);
      l.wallMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  for (Layer& l : layers) {
    if (l.instance) l.instance->Deinstantiate();
  }
  in.Release();
  out.Release();
  if (!ok) {
    std::fprintf(stderr, "zul_bench_ab: %s\n", error.c_str());
    return 1;
  }
  std::printf("%dx%d, %s scene, %d frames after %d warm-up, in turn; renderer: %s\n", w, h,
              busy ? "busy" : "demo", frames, warmup, context->Describe().c_str());
  const double baseWall = Median(layers[0].wallMs);
  double baseCpu = 0;
  for (double v : layers[0].cpuMs) baseCpu += v / frames;
  std::printf("%-48s %10s %8s %10s %8s\n", "plug-in", "wall ms", "x first", "cpu ms", "x first");
  for (const Layer& l : layers) {
    double cpu = 0;
    for (double v : l.cpuMs) cpu += v / frames;
    const double wall = Median(l.wallMs);
    std::printf("%-48s %10.2f %8.2f %10.2f %8.2f\n", l.path.c_str(), wall, wall / baseWall, cpu,
                cpu / baseCpu);
  }
  return 0;
}
