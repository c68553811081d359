#include "tools/host/commands.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "tools/host/busy_scene.h"
#include "tools/host/contract.h"
#include "tools/host/cpu_time.h"
#include "tools/host/demo_scene.h"
#include "tools/host/files.h"
#include "tools/host/frame_io.h"
#include "tools/host/gl_context.h"
#include "tools/host/image.h"
#include "tools/host/instance.h"
#include "tools/host/media.h"
#include "tools/host/plugin_library.h"

#if defined(_WIN32)
#include <io.h>
#include <stdlib.h>
#define ZUL_ISATTY(f) _isatty(_fileno(f))
#else
#include <stdlib.h>
#include <unistd.h>
#define ZUL_ISATTY(f) isatty(fileno(f))
#endif

namespace zulhost {
namespace {

using Clock = std::chrono::steady_clock;

void SetEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

// File-descriptor calls under their POSIX and CRT names.
int FileNo(std::FILE* f) {
#if defined(_WIN32)
  return _fileno(f);
#else
  return fileno(f);
#endif
}
int DupFd(int fd) {
#if defined(_WIN32)
  return _dup(fd);
#else
  return dup(fd);
#endif
}
int Dup2Fd(int from, int to) {
#if defined(_WIN32)
  return _dup2(from, to);
#else
  return dup2(from, to);
#endif
}
void CloseFd(int fd) {
#if defined(_WIN32)
  _close(fd);
#else
  close(fd);
#endif
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "zulhost: %s\n", message.c_str());
  return 1;
}

// Loads and initialises a plug-in and reads its identity.
std::unique_ptr<PluginLibrary> OpenPlugin(const std::string& path, PluginIdentity* id,
                                          std::string* error) {
  auto lib = PluginLibrary::Load(path, error);
  if (!lib) return nullptr;
  if (!lib->Initialise()) {
    *error = path + ": INITIALISE_V2 failed";
    return nullptr;
  }
  if (!lib->Identity(id, error)) return nullptr;
  return lib;
}

// Repeated lines once each with their count, at most `maxLines` of them.
std::string Summarise(const std::string& lines, size_t maxLines) {
  std::vector<std::pair<std::string, int>> unique;
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(start, end - start);
    start = end + 1;
    auto it =
        std::find_if(unique.begin(), unique.end(), [&](const auto& u) { return u.first == line; });
    if (it == unique.end()) {
      unique.emplace_back(line, 1);
    } else {
      ++it->second;
    }
  }
  std::string out;
  for (size_t i = 0; i < unique.size() && i < maxLines; ++i) {
    out += unique[i].first;
    if (unique[i].second > 1) out += " (" + std::to_string(unique[i].second) + " times)";
    out += '\n';
  }
  if (unique.size() > maxLines) {
    out += "... and " + std::to_string(unique.size() - maxLines) + " more\n";
  }
  return out;
}

void PrintContractFailures(const ContractChecker& checker) {
  std::fprintf(stderr, "zulhost: host contract broken:\n%s", checker.failures().c_str());
}

// Everything a render or bench run creates on the GL side, released in one place with the
// context current.
struct Layer {
  std::unique_ptr<Instance> instance;
  HostFramebuffer output;
  InputTexture input;

  bool Release() {
    bool ok = true;
    if (instance) ok = instance->Deinstantiate();
    input.Release();
    output.Release();
    return ok;
  }
};

bool ApplyParams(Instance* instance, const std::vector<ParamSetting>& params, std::string* error) {
  for (const ParamSetting& p : params) {
    if (!instance->SetParameter(p.first, p.second, error)) return false;
  }
  return true;
}

std::string DefaultText(const ParameterInfo& p) {
  if (IsTextType(p.type)) return "\"" + p.defaultText + "\"";
  std::string s = FormatFloat(p.defaultValue);
  for (size_t i = 0; i < p.options.size(); ++i) {
    if (i < p.optionValues.size() && p.optionValues[i] == p.defaultValue) {
      return s + " (" + p.options[i] + ")";
    }
  }
  return s;
}

void PrintTable(const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  for (const auto& row : rows) {
    std::string line = " ";
    for (size_t c = 0; c < row.size(); ++c) {
      line += " " + row[c];
      if (c + 1 < row.size()) line += std::string(widths[c] - row[c].size(), ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::printf("%s\n", line.c_str());
  }
}

class Progress {
 public:
  Progress(bool enabled, int total) : enabled_(enabled && ZUL_ISATTY(stderr)), total_(total) {}
  void Update(int done) {
    if (!enabled_) return;
    const double s = std::chrono::duration<double>(Clock::now() - start_).count();
    const double fps = s > 0 ? done / s : 0.0;
    if (total_ > 0 && total_ != INT_MAX) {
      const int width = 30;
      const int filled = static_cast<int>(static_cast<long long>(done) * width / total_);
      std::fprintf(stderr, "\r[%s%s] %d/%d frames  %.1f fps ", std::string(filled, '#').c_str(),
                   std::string(width - filled, '.').c_str(), done, total_, fps);
    } else {
      std::fprintf(stderr, "\rframe %d  %.1f fps ", done, fps);
    }
    std::fflush(stderr);
    shown_ = true;
  }
  void Finish() {
    if (shown_) std::fprintf(stderr, "\n");
    shown_ = false;
  }

 private:
  bool enabled_;
  int total_;
  bool shown_ = false;
  Clock::time_point start_ = Clock::now();
};

// How many frames a PNG sequence holds from its first file on.
int CountSequence(const std::string& pattern) {
  int first = 0;
  if (!FileExists(ExpandFramePattern(pattern, 0))) first = 1;
  int n = 0;
  while (FileExists(ExpandFramePattern(pattern, first + n))) ++n;
  return n;
}

}  // namespace

int RunInfo(const std::string& plugin) {
  std::string error;
  PluginIdentity id;
  auto lib = OpenPlugin(plugin, &id, &error);
  if (!lib) return Fail(error);

  std::printf("%s\n", plugin.c_str());
  std::printf("  name          %s\n", id.name.c_str());
  std::printf("  ID            %s\n", id.id.c_str());
  std::printf("  API version   %u.%u\n", id.apiMajor, id.apiMinor);
  if (id.hasExtendedInfo) {
    std::printf("  version       %u.%u\n", id.versionMajor, id.versionMinor);
    std::printf("  description   %s\n", id.description.c_str());
    std::printf("  about         %s\n", id.about.c_str());
  } else {
    std::printf("  version       (no extended info)\n");
  }
  if (!id.shortName.empty()) std::printf("  short name    %s\n", id.shortName.c_str());
  std::printf("  type          %s\n", PluginTypeName(id.type).c_str());
  std::printf("  inputs        min %u, max %u\n", id.minInputs, id.maxInputs);
  std::printf("  set time      %s\n", id.setTime ? "yes" : "no");
  std::printf("  log callback  %s\n", lib->hasLogCallback() ? "yes" : "no");

  // Display names (code 51) are answered by an instance, which needs a GL context.
  std::vector<ParameterInfo> params;
  std::string contextError;
  auto context = GlContext::Create(false, &contextError);
  if (context) {
    auto instance = Instance::Create(lib.get(), {0, 0, 640, 360}, nullptr, &contextError);
    if (instance) {
      params = instance->Parameters();
      instance->Deinstantiate();
    }
  }
  if (!contextError.empty()) {
    std::printf("  (display names unavailable: %s)\n", contextError.c_str());
    params = lib->Parameters(nullptr);
  }
  bool anyGroup = false;
  for (const ParameterInfo& p : params) anyGroup = anyGroup || !p.group.empty();

  std::printf("parameters    %zu\n", params.size());
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> head = {"#", "name", "display name", "type", "default", "range"};
  if (anyGroup) head.push_back("group");
  head.push_back("options");
  rows.push_back(head);
  for (const ParameterInfo& p : params) {
    std::vector<std::string> row = {
        std::to_string(p.index),   p.name,         p.displayName.empty() ? "-" : p.displayName,
        ParameterTypeName(p.type), DefaultText(p), FormatFloat(p.min) + ".." + FormatFloat(p.max)};
    if (anyGroup) row.push_back(p.group.empty() ? "-" : p.group);
    std::string labels;
    for (const std::string& o : p.options) labels += (labels.empty() ? "" : "|") + o;
    row.push_back(labels);
    rows.push_back(row);
  }
  PrintTable(rows);
  return 0;
}

int RunRender(const RenderOptions& options) {
  RenderOptions o = options;
  std::string error;
  const MediaKind inputKind = ClassifyMedia(o.input);
  if (!o.sizeGiven && inputKind != MediaKind::Demo) {
    Size natural;
    if (!ProbeInputSize(o.input, &natural.width, &natural.height, &error)) return Fail(error);
    o.size = natural;
  }
  const int w = o.size.width, h = o.size.height;
  int frames = o.frames;
  if (frames < 0) {
    frames = (inputKind == MediaKind::Demo || inputKind == MediaKind::PngFile) ? 30 : INT_MAX;
  }
  if (frames == INT_MAX && inputKind == MediaKind::PngSequence) frames = CountSequence(o.input);

  auto context = GlContext::Create(o.strict, &error);
  if (!context) return Fail("no OpenGL context: " + error);
  PluginIdentity id;
  auto lib = OpenPlugin(o.plugin, &id, &error);
  if (!lib) return Fail(error);
  if (id.type == ff::kTypeMixer) {
    std::fprintf(stderr, "zulhost: %s is a mixer; it gets one input only\n", o.plugin.c_str());
  }

  ContractChecker checker;
  if (o.strict) checker.Install();
  if (o.strict && !checker.hasDebugOutput()) {
    std::fprintf(stderr, "zulhost: no debug output in this context; checking GL errors only\n");
  }
  std::fprintf(stderr, "zulhost: %s (%s) %dx%d, %s frames at %g fps, %s\n", id.name.c_str(),
               id.id.c_str(), w, h, frames == INT_MAX ? "all" : std::to_string(frames).c_str(),
               o.fps, context->Describe().c_str());

  Layer layer;
  // One exit path for every failure after this point, so GL objects go with the context.
  auto finish = [&](int code, const std::string& message) {
    const bool released = layer.Release();
    checker.Uninstall();
    lib->SetObserver(nullptr);
    if (!message.empty()) std::fprintf(stderr, "zulhost: %s\n", message.c_str());
    if (!released && code == 0) {
      std::fprintf(stderr, "zulhost: DEINSTANTIATE_GL failed\n");
      code = 1;
    }
    if (checker.failed()) {
      if (o.strict) {
        PrintContractFailures(checker);
        code = 1;
      } else {
        std::fprintf(stderr, "zulhost: warning: host contract differences:\n%s",
                     Summarise(checker.failures(), 20).c_str());
      }
    }
    return code;
  };
  auto contractBroken = [&]() { return o.strict && checker.failed(); };

  layer.instance = Instance::Create(
      lib.get(), {0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h)}, &checker, &error);
  if (!layer.instance) return finish(1, error);
  if (contractBroken()) return finish(1, "");
  if (!ApplyParams(layer.instance.get(), o.params, &error)) return finish(1, error);
  if (!layer.output.Create(w, h, &error)) return finish(1, error);

  auto source = OpenSource(o.input, w, h, o.backdrop, &error);
  if (!source) return finish(1, error);
  std::unique_ptr<FrameSink> sink;
  if (!o.output.empty()) {
    sink = OpenSink(o.output, w, h, o.fps, frames, &error);
    if (!sink) return finish(1, error);
  }
  std::unique_ptr<ContactSheet> sheet;
  int stride = 1;
  if (!o.contactSheet.empty()) {
    const int known = frames == INT_MAX ? o.sheetTiles : frames;
    stride = ContactSheetStride(known, o.sheetTiles);
    const int tiles = std::min(o.sheetTiles, (known + stride - 1) / stride);
    sheet = std::make_unique<ContactSheet>(
        LayoutContactSheet(tiles, w, h, o.sheetColumns, o.sheetTileWidth, 4));
  }

  const bool effect = id.type != ff::kTypeSource;
  Progress progress(o.progress, frames);
  const auto started = Clock::now();
  int done = 0;
  Image picture, result;
  for (int i = 0; i < frames; ++i) {
    const double t = o.startTime + static_cast<double>(i) / o.fps;
    error.clear();
    if (!source->Read(i, t, &picture, &error)) {
      if (!error.empty()) {
        progress.Finish();
        return finish(1, error);
      }
      break;  // end of the input
    }
    if (effect && !layer.input.Upload(picture, o.padded, &error)) {
      progress.Finish();
      return finish(1, error);
    }
    const ff::TextureRecord record = layer.input.record();
    layer.instance->SetTime(t);
    layer.instance->SetBeat(static_cast<float>(o.bpm), BarPhase(t, o.bpm));
    if (!layer.instance->Process(effect ? &record : nullptr, layer.output, &error)) {
      progress.Finish();
      return finish(1, "frame " + std::to_string(i) + ": " + error);
    }
    if (contractBroken()) {
      progress.Finish();
      return finish(1, "frame " + std::to_string(i) + " broke the host contract");
    }
    if (sink || (sheet && i % stride == 0)) {
      layer.output.Read(&result);
      if (sink && !sink->Write(i, result, &error)) {
        progress.Finish();
        return finish(1, error);
      }
      if (sheet && i % stride == 0) sheet->Add(result);
    }
    ++done;
    progress.Update(done);
  }
  progress.Finish();
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (sink && !sink->Close(&error)) return finish(1, error);
  if (sheet && sheet->count() > 0 && !WritePng(o.contactSheet, sheet->Compose(), &error)) {
    return finish(1, error);
  }
  if (done == 0) return finish(1, "the input gave no frame");
  std::fprintf(stderr, "zulhost: rendered %d frames in %.2f s (%.1f ms/frame)%s\n", done, seconds,
               1000.0 * seconds / done, o.strict ? ", host contract kept" : "");
  const int code = finish(0, "");
  return code;
}

namespace {

struct Timing {
  double mean = 0, median = 0;
  double cpuMs = 0;        // mean CPU time of the process per frame (every thread)
  double callCpuMs = 0;    // mean CPU time of the calling thread inside PROCESS_OPENGL
  double instantiateMs = 0;  // INSTANTIATE_GL: the plug-in compiles its programs there
};

// Times `frames` frames after `warmup` of one plug-in at one size. The demo picture is made and
// uploaded outside the timed part; each timed frame ends with glFinish.
bool TimeLayer(PluginLibrary* lib, const BenchOptions& o, bool isPlugin, Size size,
               ContractChecker* checker, Timing* timing, std::string* error) {
  Layer layer;
  const ff::Viewport vp = {0, 0, static_cast<uint32_t>(size.width),
                           static_cast<uint32_t>(size.height)};
  auto fail = [&](const std::string& why) {
    layer.Release();
    *error = why;
    return false;
  };
  const auto created = Clock::now();
  layer.instance = Instance::Create(lib, vp, checker, error);
  if (!layer.instance) return false;
  timing->instantiateMs = std::chrono::duration<double, std::milli>(Clock::now() - created).count();
  if (isPlugin && !ApplyParams(layer.instance.get(), o.params, error)) return fail(*error);
  if (!layer.output.Create(size.width, size.height, error)) return fail(*error);
  std::vector<double> ms;
  double cpuSum = 0, callCpuSum = 0;
  Image picture;
  if (o.discs >= 0) RenderDiscField(o.discs, size.width, size.height, &picture);
  for (int i = 0; i < o.warmup + o.frames; ++i) {
    const double t = static_cast<double>(i) / 30.0;
    if (o.busy) {
      RenderBusyFrame(t, size.width, size.height, &picture);
    } else if (o.discs < 0) {
      RenderDemoFrame(t, size.width, size.height, false, &picture);
    }
    if ((o.discs < 0 || i == 0) && !layer.input.Upload(picture, o.padded, error)) {
      return fail(*error);
    }
    glFinish();
    const auto start = Clock::now();
    const double cpuStart = ProcessCpuMs();
    const double callStart = ThreadCpuMs();
    const ff::TextureRecord record = layer.input.record();
    layer.instance->SetTime(t);
    layer.instance->SetBeat(120.0f, BarPhase(t, 120.0));
    if (!layer.instance->Process(&record, layer.output, error)) return fail(*error);
    const double callCpu = ThreadCpuMs() - callStart;
    glFinish();
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double cpu = ProcessCpuMs() - cpuStart;
    if (checker && checker->failed()) return fail("the host contract was broken");
    if (i >= o.warmup) {
      ms.push_back(elapsed);
      cpuSum += cpu;
      callCpuSum += callCpu;
    }
  }
  if (!layer.Release()) {
    *error = "DEINSTANTIATE_GL failed";
    return false;
  }
  double sum = 0;
  for (double v : ms) sum += v;
  timing->mean = sum / static_cast<double>(ms.size());
  timing->cpuMs = cpuSum / static_cast<double>(ms.size());
  timing->callCpuMs = callCpuSum / static_cast<double>(ms.size());
  std::sort(ms.begin(), ms.end());
  const size_t n = ms.size();
  timing->median = n % 2 ? ms[n / 2] : 0.5 * (ms[n / 2 - 1] + ms[n / 2]);
  return true;
}

// Collects what the plug-in prints on the standard error stream while it runs, so that the
// stage times it reports with FX_PASS_TIMES can be averaged beside the frame times.
class StderrCapture {
 public:
  bool Begin() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    if (file_ == nullptr) return false;
    saved_ = DupFd(FileNo(stderr));
    if (saved_ < 0 || Dup2Fd(FileNo(file_), FileNo(stderr)) < 0) {
      End();
      return false;
    }
    return true;
  }
  std::string End() {
    std::string text;
    std::fflush(stderr);
    if (saved_ >= 0) {
      Dup2Fd(saved_, FileNo(stderr));
      CloseFd(saved_);
      saved_ = -1;
    }
    if (file_ != nullptr) {
      std::rewind(file_);
      char buffer[4096];
      size_t n = 0;
      while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
      std::fclose(file_);
      file_ = nullptr;
    }
    return text;
  }

 private:
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

// Mean of each field step over the "steps ms:" lines in `text`; false when there are none.
bool MeanStepTimes(const std::string& text, double means[9]) {
  int lines = 0;
  std::fill(means, means + 9, 0.0);
  size_t at = 0;
  while ((at = text.find("steps ms:", at)) != std::string::npos) {
    double v[9];
    if (std::sscanf(text.c_str() + at,
                    "steps ms: stab %lf reveal %lf mask %lf blur %lf smooth %lf motion %lf "
                    "physics %lf lowpass %lf hook %lf",
                    &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]) == 9) {
      for (int k = 0; k < 9; ++k) means[k] += v[k];
      ++lines;
    }
    ++at;
  }
  if (lines == 0) return false;
  for (int k = 0; k < 9; ++k) means[k] /= lines;
  return true;
}

// Mean of each stage over the "passes ms:" lines in `text`; false when there are none.
bool MeanPassTimes(const std::string& text, double means[8]) {
  int lines = 0;
  std::fill(means, means + 8, 0.0);
  size_t at = 0;
  while ((at = text.find("passes ms:", at)) != std::string::npos) {
    double v[8];
    if (std::sscanf(text.c_str() + at,
                    "passes ms: stab %lf fields %lf hist %lf pre %lf state %lf main %lf blit %lf "
                    "debris %lf",
                    &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) == 8) {
      for (int k = 0; k < 8; ++k) means[k] += v[k];
      ++lines;
    }
    ++at;
  }
  if (lines == 0) return false;
  for (int k = 0; k < 8; ++k) means[k] /= lines;
  return true;
}

}  // namespace

int RunBench(const BenchOptions& o) {
  std::string error;
  auto context = GlContext::Create(o.strict, &error);
  if (!context) return Fail("no OpenGL context: " + error);
  // The plug-in reads the switch once, when it is loaded.
  if (o.passTimes) {
    SetEnvironment("FX_PASS_TIMES", "1");
    SetEnvironment("FX_FIELD_TIMES", "1");
  }
  PluginIdentity id, baseId;
  auto lib = OpenPlugin(o.plugin, &id, &error);
  if (!lib) return Fail(error);
  auto base = OpenPlugin(o.baseline, &baseId, &error);
  if (!base) return Fail(error);
  ContractChecker checker;
  if (o.strict) checker.Install();
  ContractChecker* check = o.strict ? &checker : nullptr;

  std::printf("zulhost bench: %s vs %s, %d frames after %d warm-up, glFinish per frame%s\n",
              id.name.c_str(), baseId.name.c_str(), o.frames, o.warmup,
              o.strict ? ", strict checks included" : "");
  std::printf("renderer: %s\n", context->Describe().c_str());
  if (o.busy) std::printf("scene: busy (opaque, moving everywhere)\n");
  std::printf("%-11s %22s %22s %8s\n", "size", "plugin ms (median)", "baseline ms (median)",
              "ratio");
  int code = 0;
  for (const Size& s : o.sizes) {
    Timing plugin, baseline;
    StderrCapture capture;
    const bool capturing = o.passTimes && capture.Begin();
    const bool timed = TimeLayer(base.get(), o, false, s, check, &baseline, &error) &&
                       TimeLayer(lib.get(), o, true, s, check, &plugin, &error);
    const std::string printed = capturing ? capture.End() : std::string();
    if (!timed) {
      std::fprintf(stderr, "zulhost: %dx%d: %s\n", s.width, s.height, error.c_str());
      if (checker.failed()) PrintContractFailures(checker);
      code = 1;
      break;
    }
    char size[32], p[32], b[32];
    std::snprintf(size, sizeof size, "%dx%d", s.width, s.height);
    std::snprintf(p, sizeof p, "%.3f (%.3f)", plugin.mean, plugin.median);
    std::snprintf(b, sizeof b, "%.3f (%.3f)", baseline.mean, baseline.median);
    std::printf("%-11s %22s %22s %8.2f\n", size, p, b,
                baseline.mean > 0 ? plugin.mean / baseline.mean : 0.0);
    std::printf("  instantiation ms: plugin %.1f, baseline %.1f\n", plugin.instantiateMs,
                baseline.instantiateMs);
    std::printf("  cpu ms per frame: plugin %.3f, baseline %.3f, ratio %.2f; calling thread "
                "inside the frame call: plugin %.3f, baseline %.3f\n",
                plugin.cpuMs, baseline.cpuMs, baseline.cpuMs > 0 ? plugin.cpuMs / baseline.cpuMs : 0.0,
                plugin.callCpuMs, baseline.callCpuMs);
    double stages[8];
    if (o.passTimes && MeanPassTimes(printed, stages)) {
      double total = 0;
      for (double v : stages) total += v;
      std::printf("  stages ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f "
                  "blit %.3f debris %.3f (fields %.0f%% of %.3f)\n",
                  stages[0], stages[1], stages[2], stages[3], stages[4], stages[5], stages[6],
                  stages[7], total > 0 ? 100.0 * stages[1] / total : 0.0, total);
    } else if (o.passTimes) {
      std::printf("  stages: no pass-time line (fewer than 30 frames?)\n");
    }
    double steps[9];
    if (o.passTimes && MeanStepTimes(printed, steps)) {
      // The field stage against one pass-through frame of the same size.
      const double fieldPasses = steps[2] + steps[3] + steps[4] + steps[5] + steps[6] + steps[7];
      std::printf("  field passes ms: mask %.3f blurs %.3f smoothing %.3f motion %.3f physics %.3f "
                  "inertia %.3f (sum %.3f = %.2f x pass-through); blob hook %.3f; stab %.3f "
                  "reveal %.3f\n",
                  steps[2], steps[3], steps[4], steps[5], steps[6], steps[7], fieldPasses,
                  baseline.mean > 0 ? fieldPasses / baseline.mean : 0.0, steps[8], steps[0],
                  steps[1]);
    }
    std::fflush(stdout);
  }
  checker.Uninstall();
  lib->SetObserver(nullptr);
  base->SetObserver(nullptr);
  return code;
}

int RunCompare(const CompareOptions& o) {
  Image a, b;
  std::string error;
  if (!ReadPng(o.a, &a, &error) || !ReadPng(o.b, &b, &error)) return Fail(error);
  if (o.premultiplied) {
    Premultiply(&a);
    Premultiply(&b);
  }
  const ImageDiff d = CompareImages(a, b, o.tolerance);
  if (!d.sameSize) {
    return Fail(o.a + " is " + std::to_string(a.width) + "x" + std::to_string(a.height) + ", " +
                o.b + " is " + std::to_string(b.width) + "x" + std::to_string(b.height));
  }
  const bool ok = d.fractionOver <= o.maxFraction;
  std::printf("%s: max difference %d, %lld pixels (%.4f%%) over %d levels\n",
              ok ? "same" : "DIFFERENT", d.maxAbs, d.pixelsOver, 100.0 * d.fractionOver,
              o.tolerance);
  return ok ? 0 : 1;
}

int RunCommandLine(int argc, char** argv) {
  std::vector<std::string> args = Utf8Arguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());
  const CommandLine c = ParseCommandLine(args);
  switch (c.command) {
    case CommandLine::Command::kInfo:
      return RunInfo(c.infoPlugin);
    case CommandLine::Command::kRender:
      return RunRender(c.render);
    case CommandLine::Command::kBench:
      return RunBench(c.bench);
    case CommandLine::Command::kCompare:
      return RunCompare(c.compare);
    case CommandLine::Command::kNone:
      break;
  }
  std::fputs(c.text.c_str(), c.exitCode == 0 ? stdout : stderr);
  return c.exitCode;
}

}  // namespace zulhost
