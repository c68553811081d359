// Several FFGL plug-ins (builds of one plug-in before and after a change, and a pass-through)
// timed frame by frame in turn, in one process, on the same input: each time step draws one
// frame through every plug-in, one after the other, each ended with glFinish. A burst of load
// on a shared machine then slows all of them alike, so their ratios stay fair where separate
// runs drift apart. Prints per plug-in the median wall time and the mean CPU time of the process
// per frame (all threads: a software rasteriser's workers count), and both as multiples of the
// first plug-in's (give the pass-through first).
//   zul_bench_ab [--size WxH] [--scene demo|busy|swing] [--frames N] [--warmup N]
//                [--param Name=value]... PASSTHROUGH.so [--set Name=value]... A.so ...
// A --param goes to every plug-in but the first; a --set only to the plug-in named next, so that
// one build can be timed with two settings in turn (give it under two paths: a library loaded
// twice from one path is one library).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tools/host/cpu_time.h"
#include "tools/host/gl_context.h"
#include "tools/host/scenes.h"
#include "tools/host/session.h"
#include "tools/host/switches.h"

namespace {

using Clock = std::chrono::steady_clock;
using zulhost::Median;

using Params = std::vector<std::pair<std::string, std::string>>;

struct Timed {
  std::string path;
  Params own;  // its --set parameters
  zulhost::Layer* layer = nullptr;
  std::vector<double> wallMs, cpuMs;
};

int Usage() {
  std::fprintf(stderr,
               "usage: zul_bench_ab [--size WxH] [--scene demo|busy|swing] [--frames N] "
               "[--warmup N] [--param Name=value]... PASSTHROUGH.so [--set Name=value]... "
               "A.so ...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int w = 1920, h = 1080, frames = 30, warmup = 3;
  zulhost::Scene scene = zulhost::Scene::kDemo;
  Params params, next;
  std::vector<Timed> layers;
  const auto split = [](const std::string& p, Params* into) {
    const size_t eq = p.find('=');
    if (eq == std::string::npos) return false;
    into->emplace_back(p.substr(0, eq), p.substr(eq + 1));
    return true;
  };
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    if (!std::strcmp(argv[i], "--size") && hasValue) {
      if (std::sscanf(argv[++i], "%dx%d", &w, &h) != 2 || w < 16 || h < 16) return Usage();
    } else if (!std::strcmp(argv[i], "--scene") && hasValue) {
      if (!zulhost::SceneNamed(argv[++i], &scene)) return Usage();
    } else if (!std::strcmp(argv[i], "--frames") && hasValue) {
      frames = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--warmup") && hasValue) {
      warmup = std::max(0, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--param") && hasValue) {
      if (!split(argv[++i], &params)) return Usage();
    } else if (!std::strcmp(argv[i], "--set") && hasValue) {
      if (!split(argv[++i], &next)) return Usage();
    } else if (argv[i][0] == '-') {
      return Usage();
    } else {
      layers.push_back(Timed{argv[i], next, nullptr, {}, {}});
      next.clear();
    }
  }
  if (!next.empty()) return Usage();  // a --set with no plug-in after it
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
    for (size_t p = 0; ok && p < l.own.size(); ++p) {
      ok = l.layer->instance().SetParameter(l.own[p].first, l.own[p].second, &error);
    }
    if (!ok) error = l.path + ": " + error;
  }
  zulhost::Image picture;
  for (int i = 0; i < warmup + frames && ok; ++i) {
    const double t = i / 30.0;
    zulhost::RenderScene(scene, t, w, h, false, &picture);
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
              zulhost::SceneName(scene), frames, warmup, context->Describe().c_str());
  const double baseWall = Median(layers[0].wallMs);
  double baseCpu = 0;
  for (double v : layers[0].cpuMs) baseCpu += v / frames;
  std::printf("%-48s %10s %8s %10s %8s\n", "plug-in", "wall ms", "x first", "cpu ms", "x first");
  for (const Timed& l : layers) {
    double cpu = 0;
    for (double v : l.cpuMs) cpu += v / frames;
    const double wall = Median(l.wallMs);
    std::string name = l.path;
    for (const auto& [key, value] : l.own) name += " " + key + "=" + value;
    std::printf("%-48s %10.2f %8.2f %10.2f %8.2f\n", name.c_str(), wall, wall / baseWall, cpu,
                cpu / baseCpu);
  }
  return 0;
}
