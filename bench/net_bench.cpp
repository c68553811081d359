// The network engine's cost: both models' frames at the input size against a pass-through
// frame and Zul Ripple's default frame of the same size, round after round in one run (the
// minimum over rounds is the steadiest figure on a shared machine); then one profiled frame of
// each model, pass by pass, and the counts a hardware GPU pays (passes, texel fetches,
// multiply-adds per frame).
//   zul_bench_net [--rounds N] [--size WxH] [--top N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "effects/ripple/qira_ripple.h"
#include "framework/pass.h"
#include "framework/program.h"
#include "framework/render_target.h"
#include "kit/screen_quad.h"
#include "net/gpu_plan.h"
#include "net/gpu_runner.h"
#include "net/models.h"
#include "net/segmenter.h"
#include "tools/host/demo_scene.h"
#include "tools/host/frame_io.h"
#include "tools/host/gl_context.h"
#include "tools/host/session.h"
#include "zul_glsl.h"

namespace {

using Clock = std::chrono::steady_clock;

// CLOCK_PROCESS_CPUTIME_ID adds up the time of all threads of the process, so a span can cost more
// CPU than wall time: eight threads busy for 10 ms read as about 80 ms. Only differences between
// two calls mean anything here.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  // Seconds and nanoseconds both become milliseconds: 1 s and 500,000,000 ns give 1000 + 500 =
  // 1500.
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Wall time; `cpu` gets the process's CPU time over the same span (every driver thread's work,
// steadier than the wall clock when other programs load the machine).
template <class F>
double TimeMs(F&& f, double* cpu = nullptr) {
  // GL calls only queue work. This finish drains what earlier code left behind, so it is not
  // charged to `f`; the one after `f` waits until the work of `f` itself is done.
  glFinish();
  const double cpuStart = CpuMs();
  const auto start = Clock::now();
  f();
  glFinish();
  if (cpu != nullptr) *cpu = CpuMs() - cpuStart;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// An empty list gives -1, a value no timing can have. In main the lists hold one entry per kept
// round, at least one, so the ratios there divide by real times.
double Min(const std::vector<double>& v) {
  return v.empty() ? -1.0 : *std::min_element(v.begin(), v.end());
}

// The returned text is also the key by which Profile groups passes, so two kinds given the same
// text would be summed as one.
const char* KindName(zul::net::PassKind kind) {
  using zul::net::PassKind;
  switch (kind) {
    case PassKind::kInput:
      return "input";
    case PassKind::kConv:
      return "conv";
    case PassKind::kDepthwise:
      return "depthwise";
    case PassKind::kTransposeConv:
      return "transposed conv";
    case PassKind::kAdd:
      return "add";
    case PassKind::kMul:
      return "mul";
    case PassKind::kMulGate:
      return "mul by gate";
    case PassKind::kMeanRows:
      return "mean, rows";
    case PassKind::kMeanTotal:
      return "mean, total";
    case PassKind::kGate:
      return "gate";
    case PassKind::kResize:
      return "resize";
    case PassKind::kActivation:
      return "activation";
  }
  // Reached only by a value that matches no case above. The switch has no default label, so
  // compilers that check enum switches can point out a newly added kind.
  return "?";
}

// One frame of `model` with every pass timed on its own (a finish after each).
void Profile(zul::net::ModelId model, GLuint input, int top) {
  using namespace zul::net;
  // The runner and the program cache are Profile's own, apart from main's segmenter, so profiling
  // leaves the objects timed in the table as they were.
  const Graph& graph = ModelGraph(model);
  ProgramCache cache;
  GraphRunner runner;
  const float whole[4] = {0, 0, 1, 1};
  if (!runner.Build(graph, &cache, ModelName(model))) return;
  for (int i = 0; i < 3; ++i) runner.Run(input, whole);  // warm
  // Process CPU time per pass (the driver's threads included): steadier than the wall clock
  // on a loaded machine. The minimum of a few profiled frames.
  std::vector<double> ms(runner.Plan().passes.size(), 1e30);
  // Each pass keeps its lowest time over the five frames on its own, so the total printed below
  // can mix passes from different frames and be lower than any single frame took.
  for (int frame = 0; frame < 5; ++frame) {
    glFinish();
    double last = CpuMs();
    // The callback's index is taken as the position in Plan().passes; `ms` was sized from that
    // list and the kind is looked up there again. Without the finish in the callback, a pass's
    // work could still be queued and be charged to a later one.
    runner.Run(input, whole, [&](size_t i) {
      glFinish();
      const double now = CpuMs();
      ms[i] = std::min(ms[i], now - last);
      // A pass is charged from the end of the previous callback to its own, so the first also
      // carries whatever Run does before it. Reusing `now` leaves no gap between neighbouring
      // passes.
      last = now;
    });
  }
  // Time and pass count per kind. The map sorts by text, so the kinds print alphabetically and not
  // by cost.
  std::map<std::string, std::pair<double, int>> byKind;
  double total = 0;
  for (size_t i = 0; i < ms.size(); ++i) {
    auto& k = byKind[KindName(runner.Plan().passes[i].kind)];
    k.first += ms[i];
    ++k.second;
    total += ms[i];
  }
  std::printf("\n%s model, one frame pass by pass (CPU time): %.2f ms\n", ModelName(model), total);
  for (const auto& [name, v] : byKind) {
    std::printf("  %-16s %3d passes %8.2f ms %5.1f %%\n", name.c_str(), v.second, v.first,
                100.0 * v.first / total);
  }
  // Sorting indices and not the times keeps each pass's place in the plan, which is printed as its
  // # number and used to look up its details.
  std::vector<size_t> order(ms.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ms[a] > ms[b]; });
  std::printf("  heaviest passes:\n");
  for (int n = 0; n < top && n < static_cast<int>(order.size()); ++n) {
    const PassPlan& p = runner.Plan().passes[order[n]];
    // A pass whose first input is negative has no tensor of its own to show, so the shape of
    // tensor 0 is printed for it.
    const TensorShape& in = graph.tensors[static_cast<size_t>(p.inputs[0] >= 0 ? p.inputs[0] : 0)];
    // A pass with a negative layer index belongs to no layer and prints kernel 0 and stride 0. For
    // the others only the vertical kernel and stride are shown.
    const Layer* layer = p.layer >= 0 ? &graph.layers[static_cast<size_t>(p.layer)] : nullptr;
    // The source shape prints as height x width x channels but the target as width x height, so
    // the first two numbers swap their meaning across the arrow.
    std::printf("    #%-3zu %-16s %dx%dx%d -> %dx%d texels, kernel %d, stride %d: %.2f ms\n",
                order[n], KindName(p.kind), in.height, in.width, in.channels, p.targetWidth,
                p.targetHeight, layer ? layer->kernelH : 0, layer ? layer->strideH : 0,
                ms[order[n]]);
  }
  runner.Release();
  cache.Release();
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 8, w = 1920, h = 1080, top = 8;
  // Options are read in pairs: an unknown name is skipped together with its value, and a last
  // argument without a partner is ignored. `--rounds` is raised to at least 1, also when its text
  // is not a number.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, std::atoi(argv[i + 1]));
    if (!std::strcmp(argv[i], "--size")) std::sscanf(argv[i + 1], "%dx%d", &w, &h);
    if (!std::strcmp(argv[i], "--top")) top = std::atoi(argv[i + 1]);
  }
  std::string error;
  auto context = zulhost::GlContext::Create(false, &error);
  if (!context) {
    std::fprintf(stderr, "no OpenGL context: %s\n", error.c_str());
    return 1;
  }
  zulhost::HostFramebuffer out;
  zulhost::InputTexture in;
  zulhost::Image picture;
  // One picture is drawn and uploaded before any timing and serves all rounds, so neither drawing
  // nor upload counts in the figures.
  zulhost::RenderDemoFrame(1.0, w, h, false, &picture);
  if (!out.Create(w, h, &error) || !in.Upload(picture, false, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  zulhost::Session session(zulhost::ContractCheck::kOff);
  const zulhost::LoadedPlugin* plugin = session.Load(ZUL_PASSTHROUGH_PATH, &error);
  zulhost::Layer* passThrough = plugin != nullptr ? session.Add(*plugin, w, h, &error) : nullptr;
  // The pass-through layer reads its own input, not `in`, so the same picture is uploaded a second
  // time.
  if (passThrough == nullptr || !passThrough->Upload(picture, false, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  zul::QIRA_Ripple ripple;
  const ff::Viewport vp{0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
  zul::net::Segmenter segmenter;
  if (ripple.InitGL(vp) != ff::kSuccess || !segmenter.Build(zul::net::ModelId::kGeneral) ||
      !segmenter.Build(zul::net::ModelId::kLandscape)) {
    std::fprintf(stderr, "the ripple or the network did not initialise\n");
    return 1;
  }
  const float whole[4] = {0, 0, 1, 1};
  // The first frame after Build: what a driver that compiles its shaders' variants on first use
  // (llvmpipe does) still does then.
  const double firstGeneral =
      TimeMs([&] { segmenter.Run(zul::net::ModelId::kGeneral, in.texture(), whole); });
  const double firstLandscape =
      TimeMs([&] { segmenter.Run(zul::net::ModelId::kLandscape, in.texture(), whole); });
  std::vector<double> passMs, rippleMs, generalMs, landscapeMs;
  std::vector<double> passCpu, rippleCpu, generalCpu, landscapeCpu;
  // One slot per contender, in the order pass-through, ripple, general, landscape. The slots are
  // overwritten every round and copied out only when the round is kept.
  double cpu[4] = {};
  bool ok = true;
  double t = 1.0;
  // The two extra rounds are run but not stored, so exactly `rounds` samples remain. All four
  // contenders run in each round, so a change in machine load tends to touch them alike.
  for (int r = 0; r < rounds + 2 && ok; ++r) {
    const bool keep = r >= 2;  // two rounds of warm-up
    // The frame call stands before `&& ok`, so it runs even if something failed earlier in the
    // round; the other way round it would be skipped and timed as nothing. The loop stops at its
    // next test.
    const double p = TimeMs([&] { ok = passThrough->Frame(t, 0.0, &error) && ok; }, &cpu[0]);
    out.Bind();
    ripple.FixHostTimeUnit(kit::HostTimeUnit::kSeconds);
    ripple.SetHostTime(t);
    // `rec` and `list` are handed over by pointer and must live until ProcessOpenGL returns.
    ff::TextureRecord rec = in.record();
    ff::TextureRecord* list[] = {&rec};
    const ff::ProcessOpenGL frame{1, list, out.fbo()};
    const double q =
        TimeMs([&] { ok = ripple.ProcessOpenGL(frame) == ff::kSuccess && ok; }, &cpu[1]);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const double g =
        TimeMs([&] { ok = segmenter.Run(zul::net::ModelId::kGeneral, in.texture(), whole) && ok; },
               &cpu[2]);
    const double l = TimeMs(
        [&] { ok = segmenter.Run(zul::net::ModelId::kLandscape, in.texture(), whole) && ok; },
        &cpu[3]);
    if (keep) {
      passMs.push_back(p);
      rippleMs.push_back(q);
      generalMs.push_back(g);
      landscapeMs.push_back(l);
      passCpu.push_back(cpu[0]);
      rippleCpu.push_back(cpu[1]);
      generalCpu.push_back(cpu[2]);
      landscapeCpu.push_back(cpu[3]);
    }
    // Time moves on by a thirtieth of a second in warm-up rounds too, so the ripple sees a steady
    // 30 frames a second while its input picture stays the same.
    t += 1.0 / 30.0;
  }
  if (!ok) {
    std::fprintf(stderr, "a benchmark frame failed: %s\n", error.c_str());
    return 1;
  }
  const double base = Min(passMs);
  std::printf("network bench %dx%d input, minimum of %d rounds\n", w, h, rounds);
  std::printf("renderer: %s\n", context->Describe().c_str());
  std::printf("%-30s %9s %9s %9s | %9s %9s %9s\n", "", "wall ms", "x pass", "x ripple", "cpu ms",
              "x pass", "x ripple");
  const double baseCpu = Min(passCpu);
  // Each figure is a ratio of minima: 12 ms beside a pass-through of 2 ms and a ripple of 8 ms
  // prints 6.00 and 1.500. The pass-through's own "x pass" and the ripple's own "x ripple" are
  // therefore 1.
  const auto row = [&](const char* what, const std::vector<double>& ms,
                       const std::vector<double>& cpuMs) {
    std::printf("%-30s %9.2f %9.2f %9.3f | %9.2f %9.2f %9.3f\n", what, Min(ms), Min(ms) / base,
                Min(ms) / Min(rippleMs), Min(cpuMs), Min(cpuMs) / baseCpu,
                Min(cpuMs) / Min(rippleCpu));
  };
  row("pass-through frame", passMs, passCpu);
  row("Zul Ripple default frame", rippleMs, rippleCpu);
  row("network, general (256x256)", generalMs, generalCpu);
  row("network, landscape (144x256)", landscapeMs, landscapeCpu);
  std::printf("first frame after Build: general %.2f ms, landscape %.2f ms\n", firstGeneral,
              firstLandscape);
  for (zul::net::ModelId id : {zul::net::ModelId::kGeneral, zul::net::ModelId::kLandscape}) {
    const zul::net::NetworkCounts c = zul::net::CountNetwork(id);
    std::printf("%s: %d passes, %.2f M texel fetches, %.2f M multiply-adds per frame\n",
                zul::net::ModelName(id), c.passes, static_cast<double>(c.texelFetches) / 1e6,
                static_cast<double>(c.multiplyAdds) / 1e6);
  }
  // What a chain of dependent passes costs by itself: as many copies as the network
  // has passes, each reading the one before, on targets of 256 x 64.
  {
    // Two targets take turns: copy 0 reads chain[0] and writes chain[1], copy 1 reads chain[1] and
    // writes chain[0]. No copy samples the texture it draws into, which OpenGL leaves undefined,
    // and each must wait for the one before.
    zul::RenderTarget chain[2];
    kit::ScreenQuad quad;
    zul::Program copy;
    const int n = zul::net::CountNetwork(zul::net::ModelId::kGeneral).passes;
    // If any of these steps fails, the line about copies is left out and the benchmark goes on.
    if (chain[0].Create(256, 64, GL_RGBA16F) && chain[1].Create(256, 64, GL_RGBA16F) &&
        quad.Initialise() && copy.BuildPass(zul::glsl::blit_frag)) {
      std::vector<double> wall, cpuMs;
      // There is no separate warm-up here; taking the minimum keeps a slow first round out of the
      // result when there is more than one.
      for (int r = 0; r < rounds; ++r) {
        double c = 0;
        wall.push_back(TimeMs(
            [&] {
              for (int k = 0; k < n; ++k) {
                zul::RunPass(copy.Get(), chain[(k + 1) % 2], {{"src", chain[k % 2].texture}}, quad,
                             [](const kit::Shader&) {});
              }
            },
            &c));
        cpuMs.push_back(c);
      }
      std::printf("%d dependent copies of 256x64: %.2f ms wall, %.2f ms cpu\n", n, Min(wall),
                  Min(cpuMs));
    }
    chain[0].Release();
    chain[1].Release();
    quad.Release();
    copy.Release();
  }
  // Profiling comes after the table is measured, so its finish after every pass cannot slow the
  // frames compared there.
  Profile(zul::net::ModelId::kGeneral, in.texture(), top);
  Profile(zul::net::ModelId::kLandscape, in.texture(), top);
  // GL objects are released by hand here while `context` is still alive; it is destroyed only when
  // main returns.
  segmenter.Release();
  ripple.DeInitGL();
  out.Release();
  in.Release();
  session.Close();
  return 0;
}
