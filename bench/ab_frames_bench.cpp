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
#include <string>
#include <utility>
#include <vector>

#include "tools/host/busy_scene.h"
#include "tools/host/cpu_time.h"
#include "tools/host/demo_scene.h"
#include "tools/host/gl_context.h"
#include "tools/host/session.h"
#include "tools/host/switches.h"

namespace {

using Clock = std::chrono::steady_clock;
using zulhost::Median;

struct Timed {
  std::string path;
  zulhost::Layer* layer = nullptr;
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
  std::vector<Timed> layers;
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
      layers.push_back(Timed{argv[i], nullptr, {}, {}});
    }
  }
  if (layers.size() < 2) return Usage();

  std::string error;
  auto context = zulhost::GlContext::Create(false, &error);
  if (!context) {
    std::fprintf(stderr, "no OpenGL context: %s\n", error.c_str());
    return 1;
  }
  // Every plug-in a layer of one host session, each with its own input and output.
  zulhost::Session session(zulhost::ContractCheck::kOff);
  bool ok = true;
  for (size_t k = 0; k < layers.size() && ok; ++k) {
    Timed& l = layers[k];
    const zulhost::LoadedPlugin* plugin = session.Load(l.path, &error);
    l.layer = plugin != nullptr ? session.Add(*plugin, w, h, &error) : nullptr;
    ok = l.layer != nullptr;
    for (size_t p = 0; ok && k > 0 && p < params.size(); ++p) {
      ok = l.layer->instance().SetParameter(params[p].first, params[p].second, &error);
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
    for (Timed& l : layers) {
      ok = ok && l.layer->Upload(picture, false, &error);
      if (!ok) break;
      glFinish();
      const auto start = Clock::now();
      const double cpu = zulhost::ProcessCpuMs();
      ok = l.layer->Frame(t, 120.0, &error);
      glFinish();
      if (i < warmup) continue;
      l.cpuMs.push_back(zulhost::ProcessCpuMs() - cpu);
      l.wallMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  if (!session.Close() && ok) {
    ok = false;
    error = "DEINSTANTIATE_GL failed";
  }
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
  for (const Timed& l : layers) {
    double cpu = 0;
    for (double v : l.cpuMs) cpu += v / frames;
    const double wall = Median(l.wallMs);
    std::printf("%-48s %10.2f %8.2f %10.2f %8.2f\n", l.path.c_str(), wall, wall / baseWall, cpu,
                cpu / baseCpu);
  }
  return 0;
}
