#include "tools/host/commands.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "diagnostics/pass_lines.h"
#include "diagnostics/readback_frames.h"
#include "tools/host/automation.h"
#include "tools/host/builtin_passthrough.h"
#include "tools/host/call_watch.h"
#include "tools/host/chain.h"
#include "tools/host/contract.h"
#include "tools/host/cpu_time.h"
#include "tools/host/demo_scene.h"
#include "tools/host/early_checks.h"
#include "tools/host/environment.h"
#include "tools/host/fft.h"
#include "tools/host/files.h"
#include "tools/host/frame_io.h"
#include "tools/host/gl_context.h"
#include "tools/host/gl_memory.h"
#include "tools/host/image.h"
#include "tools/host/info_report.h"
#include "tools/host/inputs.h"
#include "tools/host/instance.h"
#include "tools/host/media.h"
#include "tools/host/pacing.h"
#include "tools/host/plugin_library.h"
#include "tools/host/progress.h"
#include "tools/host/render_media.h"
#include "tools/host/scenes.h"
#include "tools/host/session.h"
#include "tools/host/stop_signal.h"
#include "tools/host/switches.h"
#include "tools/host/thumbnail.h"
#include "tools/host/validate.h"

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

namespace diag = zul::diag;
using Clock = std::chrono::steady_clock;

void SetEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
  _putenv_s(name, value);
#else
  // The last argument replaces a value that is already set, which _putenv_s does without being
  // asked.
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
// On success the POSIX call returns the new descriptor and the CRT call returns 0. Both return a
// negative number on failure, so callers may test only for less than zero.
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

// Prints the message and returns exit code 1, so that a command can leave with "return Fail(...)".
int Fail(const std::string& message) {
  std::fprintf(stderr, "zulhost: %s\n", message.c_str());
  return 1;
}

// Repeated lines once each with their count, at most `maxLines` of them.
std::string Summarise(const std::string& lines, size_t maxLines) {
  // A vector searched from the front, not a map, so that the lines come out in the order they
  // first appeared. "a\nb\na\n" gives "a (2 times)" and then "b".
  std::vector<std::pair<std::string, int>> unique;
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    // The last line may lack its newline; it then ends where the text ends, and the step to end +
    // 1 below finishes the loop.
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
  // Counts the distinct lines left out, not their repeats: 25 different lines with a limit of 20
  // end in "... and 5 more".
  if (unique.size() > maxLines) {
    out += "... and " + std::to_string(unique.size() - maxLines) + " more\n";
  }
  return out;
}

void PrintContractFailures(const ContractChecker& checker) {
  std::fprintf(stderr, "zulhost: host contract broken:\n%s", checker.failures().c_str());
}

// Stops at the first parameter that is refused. Those before it stay set, so a caller that gets
// false should give up the instance, as both callers here do.
bool ApplyParams(Instance* instance, const std::vector<ParamSetting>& params, std::string* error) {
  for (const ParamSetting& p : params) {
    if (!instance->SetParameter(p.first, p.second, error)) return false;
  }
  return true;
}

// Text defaults are quoted, so that an empty one still shows as "". A number is followed by the
// label of the option whose value equals it exactly: a default of 1 with the values 0 and 1
// labelled Off and On gets " (On)".
std::string DefaultText(const ParameterInfo& p) {
  if (IsTextType(p.type)) return "\"" + p.defaultText + "\"";
  std::string s = FormatFloat(p.defaultValue);
  for (size_t i = 0; i < p.options.size(); ++i) {
    // The two lists are not taken to be equally long; an option without a value of its own cannot
    // match.
    if (i < p.optionValues.size() && p.optionValues[i] == p.defaultValue) {
      return s + " (" + p.options[i] + ")";
    }
  }
  return s;
}

// Goes over the rows twice, first for the widest cell of each column and then to print. Rows may
// differ in length, since the widths grow to the longest one.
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
      // The last cell of a row gets no padding, and the loop below also strips the blanks that
      // empty cells leave at the end.
      if (c + 1 < row.size()) line += std::string(widths[c] - row[c].size(), ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::printf("%s\n", line.c_str());
  }
}

// How many frames a PNG sequence holds from its first file on.
int CountSequence(const std::string& pattern) {
  // A sequence may start at 0 or at 1; 0 wins when that file exists. Counting stops at the first
  // gap, so files 1, 2, 3 and 5 count as 3 frames.
  int first = 0;
  if (!FileExists(ExpandFramePattern(pattern, 0))) first = 1;
  int n = 0;
  while (FileExists(ExpandFramePattern(pattern, first + n))) ++n;
  return n;
}

}  // namespace

namespace {

// Everything info prints about one plug-in; false with `error` when it does not load.
bool GatherInfo(const std::string& plugin, InfoReport* r, std::string* error) {
  // Loaded before there is a context: the identity needs none.
  Session session(ContractCheck::kOff);
  const LoadedPlugin* loaded = session.Load(plugin, error);
  if (!loaded) return false;
  r->path = plugin;
  r->identity = loaded->identity;
  r->inputsSent = InputCount(loaded->identity);
  r->logCallback = loaded->library->hasLogCallback();
  Image thumbnail;
  if (ReadThumbnail(loaded->library.get(), &thumbnail)) {
    r->thumbnailWidth = thumbnail.width;
    r->thumbnailHeight = thumbnail.height;
  }

  // Display names (code 51) are answered by an instance, which needs a GL context.
  std::string contextError;
  auto context = GlContext::Create(false, &contextError);
  if (context) {
    Layer* layer = session.Add(*loaded, 640, 360, &contextError);
    if (layer) r->params = layer->instance().Parameters();
    session.RemoveLayers();  // while the context is current
  }
  if (!contextError.empty()) {
    r->displayNamesMissing = contextError;
    r->params = loaded->library->Parameters(nullptr);
  }
  return true;
}

void PrintInfo(const InfoReport& r) {
  const PluginIdentity& id = r.identity;
  std::printf("%s\n", r.path.c_str());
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
  std::printf("  inputs        min %u, max %u (zulhost sends %zu)\n", id.minInputs, id.maxInputs,
              r.inputsSent);
  std::printf("  set time      %s\n", id.setTime ? "yes" : "no");
  std::printf("  log callback  %s\n", r.logCallback ? "yes" : "no");
  if (r.thumbnailWidth > 0) {
    std::printf("  thumbnail     %dx%d (zulhost thumbnail PLUGIN out.png writes it)\n",
                r.thumbnailWidth, r.thumbnailHeight);
  } else {
    std::printf("  thumbnail     none\n");
  }
  if (!r.displayNamesMissing.empty()) {
    std::printf("  (display names unavailable: %s)\n", r.displayNamesMissing.c_str());
  }
  const std::vector<ParameterInfo>& params = r.params;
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
    for (size_t k = 0; k < p.options.size(); ++k) {
      labels += (labels.empty() ? "" : "|") + p.options[k];
      // The value an option sends, when it is not its index.
      if (k < p.optionValues.size() && p.optionValues[k] != static_cast<float>(k)) {
        labels += "=" + FormatFloat(p.optionValues[k]);
      }
    }
    if (p.type == ff::kParamBuffer) {
      labels = std::string(p.usage == ff::kUsageFFT ? "FFT" : "usage " + std::to_string(p.usage)) +
               ", " + std::to_string(p.bufferSize) + " elements";
    }
    for (const std::string& e : p.extensions) labels += (labels.empty() ? "." : "|.") + e;
    row.push_back(labels);
    rows.push_back(row);
  }
  PrintTable(rows);
}

}  // namespace

int RunInfo(const std::string& plugin) {
  return RunInfo({plugin}, false);
}

int RunInfo(const std::vector<std::string>& plugins, bool json) {
  std::vector<InfoReport> reports(plugins.size());
  for (size_t i = 0; i < plugins.size(); ++i) {
    // The library's initialisation runs in a child process first: a plug-in that crashes or
    // hangs there is named as such instead of taking zulhost down without a word. A library
    // for the other system is named as such by the load below.
    if (ForeignLibrary(plugins[i]).empty()) {
      const std::string probe = ProbeLibraryInChild(plugins[i]);
      if (!probe.empty()) return Fail(probe);
    }
    std::string error;
    if (!GatherInfo(plugins[i], &reports[i], &error)) return Fail(error);
  }
  if (json) {
    // One plug-in: its object; a chain: an array of them in order.
    const bool chain = reports.size() > 1;
    std::string out = chain ? "[\n" : "";
    for (size_t i = 0; i < reports.size(); ++i) {
      out += InfoJson(reports[i], chain ? 2 : 0) + (i + 1 < reports.size() ? ",\n" : "\n");
    }
    if (chain) out += "]\n";
    std::fputs(out.c_str(), stdout);
    return 0;
  }
  for (size_t i = 0; i < reports.size(); ++i) {
    if (i > 0) std::printf("\nthen\n");
    PrintInfo(reports[i]);
  }
  return 0;
}

namespace {

// The render's size and rate (the input's own unless given), its media (render_media.h) and
// frame count (INT_MAX: the whole input); false with `error` when the input cannot be probed
// or the output's codec does not fit it.
bool ResolveRender(RenderOptions* o, int* frames, RenderMedia* media, std::string* error) {
  const MediaKind inputKind = ClassifyMedia(o->input);
  *frames = o->frames;
  if (*frames < 0) {
    *frames = (inputKind == MediaKind::Demo || inputKind == MediaKind::PngFile) ? 30 : INT_MAX;
    // One picture in, one picture out: one frame.
    if (inputKind == MediaKind::PngFile && !o->output.empty() &&
        ClassifyMedia(o->output) == MediaKind::PngFile) {
      *frames = 1;
    }
  }
  if (*frames == INT_MAX && inputKind == MediaKind::PngSequence) *frames = CountSequence(o->input);
  return PlanRenderMedia(o, *frames, media, error);
}

// Where the frames go: the output file or sequence, and the contact sheet with the stride of
// frames it takes. Either may be absent; false with `error` when one cannot be opened.
bool OpenRenderOutputs(const RenderOptions& o, const VideoOutput& output, int frames,
                       std::unique_ptr<FrameSink>* sink, std::unique_ptr<ContactSheet>* sheet,
                       int* stride, std::string* error) {
  const int w = o.size.width, h = o.size.height;
  if (!o.output.empty()) {
    *sink = OpenSink(output, frames, error);
    if (!*sink) return false;
  }
  *stride = 1;
  if (!o.contactSheet.empty()) {
    const int known = frames == INT_MAX ? o.sheetTiles : frames;
    *stride = ContactSheetStride(known, o.sheetTiles);
    const int tiles = std::min(o.sheetTiles, (known + *stride - 1) / *stride);
    *sheet = std::make_unique<ContactSheet>(
        LayoutContactSheet(tiles, w, h, o.sheetColumns, o.sheetTileWidth, 4));
  }
  return true;
}

// The end of a render, failed or not: the queue drained, the session closed (its GL objects go
// while the context lives), and the exit code with the contract's findings.
int FinishRender(int code, const std::string& message, bool strict, FramePacer& pacer,
                 Session& session) {
  // Drained first, so that no queued frame is still under way when the session deletes the objects
  // it was drawn with.
  pacer.Drain();
  const bool released = session.Close();
  if (!message.empty()) std::fprintf(stderr, "zulhost: %s\n", message.c_str());
  // A failed clean-up becomes the reported error only when nothing failed earlier; otherwise the
  // first failure is the one the user sees.
  if (!released && code == 0) {
    std::fprintf(stderr, "zulhost: DEINSTANTIATE_GL failed\n");
    code = 1;
  }
  // Read after the session is closed, so that findings from the closing calls count as well.
  const ContractChecker& checker = session.checker();
  if (checker.failed()) {
    // In strict mode a broken contract turns even a finished render into exit code 1. Otherwise it
    // is only a warning of at most 20 distinct lines, and the code stays as it was.
    if (strict) {
      PrintContractFailures(checker);
      code = 1;
    } else {
      std::fprintf(stderr, "zulhost: warning: host contract differences:\n%s",
                   Summarise(checker.failures(), 20).c_str());
    }
  }
  return code;
}

// A chain's plug-ins in order. A library that appears twice is loaded once, as a host loads a
// plug-in once and makes an instance for each use of it.
bool LoadChain(Session* session, const std::vector<std::string>& paths,
               std::vector<const LoadedPlugin*>* plugins, std::string* error) {
  for (size_t i = 0; i < paths.size(); ++i) {
    const auto same = std::find(paths.begin(), paths.begin() + static_cast<long>(i), paths[i]);
    const LoadedPlugin* loaded = same != paths.begin() + static_cast<long>(i)
                                     ? (*plugins)[static_cast<size_t>(same - paths.begin())]
                                     : session->Load(paths[i], error);
    if (!loaded) return false;
    plugins->push_back(loaded);
  }
  return true;
}

// Beside each layer of a render's chain: its own changes over time and spectrum feed.
struct ChainLink {
  explicit ChainLink(std::vector<ParamChange> changes) : automation(std::move(changes)) {}
  AutomationPlayer automation;
  SpectrumFeed spectrum;
};

// The render's plug-ins in order, each with its own settings: the first with the render's.
std::vector<ChainStep> RenderSteps(const RenderOptions& o) {
  ChainStep first;
  first.plugin = o.plugin;
  first.params = o.params;
  first.paramAt = o.paramAt;
  first.automation = o.automation;
  std::vector<ChainStep> steps = {first};
  steps.insert(steps.end(), o.then.begin(), o.then.end());
  return steps;
}

// A step's changes over time, from its --param-at and its automation file.
bool StepChanges(const ChainStep& step, std::vector<ParamChange>* changes, std::string* error) {
  for (const std::string& text : step.paramAt) {
    ParamChange change;
    if (!ParseParamChange(text, &change, error)) {
      *error = "--param-at " + text + ": " + *error;
      return false;
    }
    changes->push_back(change);
  }
  return step.automation.empty() || LoadAutomation(step.automation, changes, error);
}

// The options given that change nothing in this render, each with a warning: a second input
// no plug-in takes, a backdrop behind no scene, sheet settings without a sheet, changes timed
// after the last frame.
void WarnUnusedOptions(const RenderOptions& o, const std::vector<const LoadedPlugin*>& plugins,
                       const std::vector<std::vector<ParamChange>>& changes, int frames) {
  bool takesSecond = false;
  for (const LoadedPlugin* p : plugins) takesSecond = takesSecond || InputCount(p->identity) >= 2;
  if (o.input2Given && !takesSecond) {
    std::fprintf(stderr, "zulhost: warning: --input2 is not used: %s takes a second input\n",
                 plugins.size() > 1 ? "no plug-in of the chain"
                                    : (plugins[0]->identity.name + " is not a mixer; it").c_str());
  }
  if (o.backdrop &&
      (ClassifyMedia(o.input) != MediaKind::Demo || InputCount(plugins[0]->identity) == 0)) {
    std::fprintf(stderr,
                 "zulhost: warning: --backdrop is not used: it goes behind a built-in scene\n");
  }
  const RenderOptions defaults;
  if (o.contactSheet.empty() &&
      (o.sheetTiles != defaults.sheetTiles || o.sheetColumns != defaults.sheetColumns ||
       o.sheetTileWidth != defaults.sheetTileWidth)) {
    std::fprintf(stderr,
                 "zulhost: warning: the --sheet options are not used without --contact-sheet\n");
  }
  if (frames == INT_MAX) return;
  const double end = o.startTime + static_cast<double>(frames - 1) / o.fps;
  for (const std::vector<ParamChange>& list : changes) {
    for (const ParamChange& c : list) {
      if (c.start <= end + 1e-9) continue;
      std::fprintf(stderr,
                   "zulhost: warning: %s %s at %g s comes after the last frame (%.3g s); it is "
                   "never sent\n",
                   c.where.c_str(), c.name.empty() ? "@size" : c.name.c_str(), c.start, end);
    }
  }
}

// What a render needs before any work: writable outputs with extensions zulhost writes, and
// ffmpeg for a video. kExitOk, or the exit code with the reason in *error.
int CheckRenderEnvironment(const RenderOptions& o, std::string* error) {
  if (!o.output.empty() && ClassifyMedia(o.output) != MediaKind::Demo &&
      !CheckOutputPath("--output", o.output, OutputUse::kFrames, error)) {
    return kExitFailed;
  }
  if (!o.contactSheet.empty() &&
      !CheckOutputPath("--contact-sheet", o.contactSheet, OutputUse::kPicture, error)) {
    return kExitFailed;
  }
  const bool videoIn =
      ClassifyMedia(o.input) == MediaKind::Video || ClassifyMedia(o.input2) == MediaKind::Video;
  const bool videoOut = !o.output.empty() && ClassifyMedia(o.output) == MediaKind::Video;
  for (const char* program : {"ffmpeg", "ffprobe"}) {
    const bool needed = videoIn || (videoOut && std::string(program) == "ffmpeg");
    if (needed && !ProgramOnPath(program)) {
      *error = MissingProgramSentence(program, "video");
      return kExitEnvironment;
    }
  }
  return kExitOk;
}

// A render's frames: its inputs read and uploaded, the changes over time sent, the frame drawn
// and its picture written, one frame at a time.
class RenderRun {
 public:
  // `links` holds each layer's changes over time and spectrum feed, in the chain's order.
  RenderRun(const RenderOptions& o, const RenderMedia& media, Chain* chain,
            std::vector<ChainLink>* links)
      : o_(o), media_(media), chain_(chain), links_(links), size_(o.size) {
    inputCount_ = chain->first().inputCount();
    for (size_t i = 0; i < chain->size(); ++i) {
      secondInput_ = secondInput_ || chain->layer(i).inputCount() >= 2;
    }
  }

  // The first input, and for a mixer the second (which any further input repeats).
  bool OpenInputs(std::string* error) {
    const int w = o_.size.width, h = o_.size.height;
    if (inputCount_ >= 1) {
      source_ = OpenSource(o_.input, w, h, o_.backdrop, media_.source, error);
      if (!source_) return false;
    }
    if (secondInput_) {
      SourceOptions second;
      second.fit = o_.fit;
      source2_ = OpenSource(o_.input2, w, h, false, second, error);
      if (!source2_) {
        *error = "--input2: " + *error;
        return false;
      }
      if (inputCount_ >= 2) {
        std::fprintf(stderr, "zulhost: %zu inputs: %s, then %s\n", inputCount_, o_.input.c_str(),
                     o_.input2.c_str());
      } else {
        std::fprintf(stderr, "zulhost: the mixer's second input: %s\n", o_.input2.c_str());
      }
    }
    return true;
  }
  bool OpenOutputs(int frames, std::string* error) {
    return OpenRenderOutputs(o_, media_.output, frames, &sink_, &sheet_, &stride_, error);
  }

  // Frame i. False with `error` when it fails, with `error` empty at the end of the input.
  bool Frame(int i, FramePacer* pacer, std::string* error) {
    const double t = o_.startTime + static_cast<double>(i) / o_.fps;
    error->clear();
    if (!UploadInputs(i, t, error)) return false;
    for (int k = 0; i == 0 && k < o_.thumbnailFrames; ++k) {
      if (!chain_->FrameWithoutTime(error)) {
        *error = "frame before any time: " + *error;
        return false;
      }
      PrintReports(-1 - k);
    }
    const std::string frame = "frame " + std::to_string(i) + ": ";
    Size wanted = size_;
    for (size_t l = 0; l < chain_->size(); ++l) {
      sent_.clear();
      if (!(*links_)[l].automation.Apply(&chain_->layer(l).instance(), t, &wanted, &sent_, error)) {
        *error = frame + chain_->Who(l) + *error;
        return false;
      }
      PrintChanges(i, sent_, chain_->Who(l).c_str());
    }
    if (wanted.width != size_.width || wanted.height != size_.height) {
      pacer->Drain();
      if (!chain_->Resize(wanted.width, wanted.height, error)) {
        *error = frame + *error;
        return false;
      }
      size_ = wanted;
    }
    for (size_t l = 0; l < chain_->size(); ++l) {
      Layer& layer = chain_->layer(l);
      if (!(*links_)[l].spectrum.Send(&layer.instance(), t, error) ||
          !layer.Frame(t, o_.bpm, error)) {
        *error = frame + chain_->Who(l) + *error;
        return false;
      }
    }
    PrintReports(i);
    pacer->FrameQueued();
    return WriteOutputs(i, error);
  }

  // The video closed and the contact sheet written.
  bool Close(std::string* error) {
    // The video is closed first, and if that fails the sheet is not written. A sheet that never
    // received a picture is skipped without an error.
    if (sink_ && !sink_->Close(error)) return false;
    return !sheet_ || sheet_->count() == 0 ||
           (MakeParentFolders(o_.contactSheet, error) &&
            WritePng(o_.contactSheet, sheet_->Compose(), error));
  }

 private:
  // Reads frame i of every input and uploads it; false at the end of an input (error empty).
  bool UploadInputs(int i, double t, std::string* error) {
    if (source_ && !source_->Read(i, t, &picture_, error)) return false;
    if (source_ && !chain_->first().Upload(picture_, o_.padded, error)) return false;
    if (source2_ && !source2_->Read(i, t, &picture2_, error)) {
      if (!error->empty()) *error = "--input2: " + *error;
      return false;
    }
    for (size_t l = 0; l < chain_->size(); ++l) {
      Layer& layer = chain_->layer(l);
      for (size_t k = 1; k < layer.inputCount(); ++k) {
        if (!layer.UploadInput(k, picture2_, o_.padded, error)) return false;
      }
    }
    return true;
  }
  bool WriteOutputs(int i, std::string* error) {
    if (!sink_ && !(sheet_ && i % stride_ == 0)) return true;
    const int w = o_.size.width, h = o_.size.height;
    chain_->output().Read(&result_);
    // Outputs keep the size they were opened with.
    if (result_.width != w || result_.height != h) result_ = Resize(result_, w, h);
    if (sink_ && !sink_->Write(i, result_, error)) return false;
    if (sheet_ && i % stride_ == 0) sheet_->Add(result_);
    return true;
  }
  void PrintChanges(int i, const std::vector<std::string>& lines, const char* what) const {
    if (!o_.verbose) return;
    for (const std::string& line : lines) {
      std::fprintf(stderr, "zulhost: frame %d: %s%s\n", i, what, line.c_str());
    }
  }
  // What each plug-in reported of its parameters on the last frame.
  void PrintReports(int i) const {
    for (size_t l = 0; l < chain_->size(); ++l) {
      const std::string what =
          chain_->size() > 1 ? chain_->Who(l) + "reports " : "the plug-in reports ";
      PrintChanges(i, chain_->layer(l).parameterChanges(), what.c_str());
    }
  }

  const RenderOptions& o_;
  const RenderMedia& media_;
  Chain* chain_;
  std::vector<ChainLink>* links_;
  size_t inputCount_ = 0;     // the first plug-in's
  bool secondInput_ = false;  // a mixer in the chain wants the second input
  Size size_;  // the output's size now (automation may change it)
  std::unique_ptr<FrameSource> source_, source2_;
  std::unique_ptr<FrameSink> sink_;
  std::unique_ptr<ContactSheet> sheet_;
  int stride_ = 1;
  Image picture_, picture2_, result_;
  std::vector<std::string> sent_;
};

}  // namespace

int RunRender(const RenderOptions& options) {
  if (options.listCodecs) return ListCodecs();
  RenderOptions o = options;
  std::string error;
  const int checked = CheckRenderEnvironment(o, &error);
  if (checked != kExitOk) {
    return checked == kExitEnvironment ? EnvironmentFailure(error) : Fail(error);
  }
  int frames = 0;
  RenderMedia media;
  if (!ResolveRender(&o, &frames, &media, &error)) return Fail(error);
  // Found here rather than when the output opens, after the plug-ins are made.
  if (!o.output.empty() && ClassifyMedia(o.output) == MediaKind::PngFile && frames != 1) {
    return Fail(o.output + ": several frames need a pattern such as frame_%04d.png");
  }
  const int w = o.size.width, h = o.size.height;
  const bool video = ClassifyMedia(o.input) == MediaKind::Video ||
                     (!o.output.empty() && ClassifyMedia(o.output) == MediaKind::Video);
  if (video && !CheckVideoSize(w, h, &error)) return Fail("--size " + error);

  auto context = GlContext::Create(o.strict, &error);
  if (!context) return EnvironmentFailure(NoGlContextSentence(error));
  if (!CheckGlSize(w, h, &error)) return Fail("--size " + error);
  StartCallWatch(o.callTimeout);
  // Closed before the context goes (finish below).
  Session session(o.strict ? ContractCheck::kStrict : ContractCheck::kWatch);
  session.SetTimeUnit(o.timeUnit);
  const ContractChecker& checker = session.checker();
  const std::vector<ChainStep> steps = RenderSteps(o);
  std::vector<std::string> paths;
  for (const ChainStep& step : steps) paths.push_back(step.plugin);
  std::vector<const LoadedPlugin*> plugins;
  if (!LoadChain(&session, paths, &plugins, &error)) return Fail(error);
  const PluginIdentity& id = plugins[0]->identity;
  const size_t inputCount = InputCount(id);
  // A plug-in without inputs has no input to end the render.
  if (inputCount == 0 && frames == INT_MAX) frames = 30;
  if (inputCount == 0) media.expected = frames;
  std::vector<std::vector<ParamChange>> changes(steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    if (!StepChanges(steps[i], &changes[i], &error)) return Fail(error);
  }
  WarnUnusedOptions(o, plugins, changes, frames);
  std::vector<ChainLink> links;
  links.reserve(steps.size());
  for (std::vector<ParamChange>& c : changes) links.emplace_back(std::move(c));

  if (o.strict && !checker.hasDebugOutput()) {
    std::fprintf(stderr, "zulhost: no debug output in this context; checking GL errors only\n");
  }
  std::string names = id.name + " (" + id.id + ")";
  for (size_t i = 1; i < plugins.size(); ++i) {
    names += " then " + plugins[i]->identity.name + " (" + plugins[i]->identity.id + ")";
  }
  std::fprintf(stderr, "zulhost: %s %dx%d, %s frames at %g fps, %s\n", names.c_str(), w, h,
               frames == INT_MAX ? "all" : std::to_string(frames).c_str(), o.fps,
               context->Describe().c_str());
  if (inputCount > 0) std::fprintf(stderr, "zulhost: %s\n", InputBanner(o, media).c_str());
  std::fprintf(stderr, "zulhost: %s\n", OutputBanner(o, media).c_str());

  FramePacer pacer(o.inFlight);
  // One exit path for every failure after this point, so GL objects go with the context.
  auto finish = [&](int code, const std::string& message) {
    return FinishRender(code, message, o.strict, pacer, session);
  };

  Chain chain(&session);
  for (size_t i = 0; i < plugins.size(); ++i) {
    Layer* layer = chain.Add(*plugins[i], w, h, &error);
    if (!layer) return finish(1, error);
    if (i > 0 && layer->inputCount() == 0) {
      std::fprintf(stderr, "zulhost: warning: %s is a source: it draws without the picture of %s\n",
                   plugins[i]->identity.name.c_str(), plugins[i - 1]->identity.name.c_str());
    }
    if (!ApplyParams(&layer->instance(), steps[i].params, &error) ||
        !links[i].automation.Check(&layer->instance(), &error)) {
      return finish(1, chain.Who(i) + error);
    }
    std::string spectrumLog;
    links[i].spectrum.Start(&layer->instance(), o.input, o.startTime,
                            media.expected > 0 ? media.expected / o.fps : 0.0, &spectrumLog);
    if (!spectrumLog.empty()) {
      std::fprintf(stderr, "zulhost: %s%s\n", chain.Who(i).c_str(), spectrumLog.c_str());
    }
  }

  RenderRun run(o, media, &chain, &links);
  if (!run.OpenInputs(&error)) return finish(1, error);
  if (!run.OpenOutputs(frames, &error)) return finish(1, error);

  // From here a SIGINT or SIGTERM ends the render after the current frame, with the files
  // finished.
  CatchStopSignals();
  Progress progress(o.progressMode, media.expected, ZUL_ISATTY(stderr) != 0);
  const auto started = Clock::now();
  int done = 0;
  error.clear();
  for (; done < frames && StopSignal() == 0; ++done) {
    if (!run.Frame(done, &pacer, &error)) break;  // a failure, or the end of the input
    progress.Update(done + 1, std::chrono::duration<double>(Clock::now() - started).count());
  }
  progress.Finish();
  pacer.Drain();
  // On Windows a console's Ctrl-C reaches ffmpeg too, which then stops taking frames: that
  // failure is the stop.
  if (StopSignal() != 0) error.clear();
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  const std::string total = media.expected > 0 ? std::to_string(media.expected) : "?";
  if (!error.empty()) {
    // The frames made before the failure still make a file that plays.
    std::string closeError;
    const bool kept = run.Close(&closeError) && done > 0 && !o.output.empty();
    std::fprintf(stderr, "zulhost: %s\n", error.c_str());
    if (kept) {
      std::fprintf(stderr, "zulhost: failed after %d of %s frames; %s holds the %d before it\n",
                   done, total.c_str(), o.output.c_str(), done);
    } else if (!o.output.empty()) {
      std::fprintf(stderr, "zulhost: failed after %d of %s frames; %s\n", done, total.c_str(),
                   closeError.empty() ? "no frame written" : closeError.c_str());
    }
    return finish(1, "");
  }
  const bool closed = run.Close(&error);
  if (const int signal = StopSignal()) {
    std::string where;
    if (!o.output.empty()) where = closed ? "; " + o.output + " plays" : "; " + error;
    std::fprintf(stderr, "zulhost: stopped after %d of %s frames (signal %d)%s\n", done,
                 total.c_str(), signal, where.c_str());
    finish(0, "");
    return StopExitCode(signal);
  }
  if (done == 0) return finish(1, "the input gave no frame");
  if (!closed) return finish(1, error);
  std::fprintf(stderr, "zulhost: rendered %d frames in %.2f s (%.1f ms/frame)%s\n", done, seconds,
               1000.0 * seconds / done, o.strict ? ", host contract kept" : "");
  return finish(0, "");
}

namespace {

// What one plug-in cost at one size. The means and the median leave out the warm-up, while the two
// vectors keep it, so that their index is the frame number a switch refers to.
struct Timing {
  double mean = 0, median = 0;
  double cpuMs = 0;        // mean CPU time of the process per frame (every thread)
  double callCpuMs = 0;    // mean CPU time of the calling thread inside PROCESS_OPENGL
  double instantiateMs = 0;  // INSTANTIATE_GL: the plug-in compiles its programs there
  double firstFrameMs = 0;   // the first frame after instantiation
  std::vector<double> frameMs;         // every frame, warm-up included
  std::vector<double> callCpuFrameMs;  // and the calling thread's CPU time inside each call
  bool haveMemory = false;
  GlObjectSizes memory;  // what the instance made, after the last frame
  std::string memoryError;
};

// Times `frames` frames after `warmup` of a chain of plug-ins (one, or the baseline) at one
// size; `params` holds each one's settings (none for the baseline). The demo picture is made
// and uploaded outside the timed part; each timed frame ends with glFinish.
bool TimeLayer(Session* session, const std::vector<const LoadedPlugin*>& plugins,
               const std::vector<std::vector<ParamSetting>>& params, const BenchOptions& o,
               bool isPlugin, Size size, Timing* timing, std::string* error) {
  const std::set<GLuint> hostTextures = LiveTextures(), hostBuffers = LiveBuffers();
  Chain chain(session);
  auto fail = [&](const std::string& why) {
    chain.Remove();
    *error = why;
    return false;
  };
  for (size_t i = 0; i < plugins.size(); ++i) {
    Layer* added = chain.Add(*plugins[i], size.width, size.height, error);
    if (!added) return fail(*error);
    timing->instantiateMs += added->instantiateMs();
    if (i < params.size() && !ApplyParams(&added->instance(), params[i], error)) {
      return fail(chain.Who(i) + *error);
    }
  }
  Layer* layer = &chain.first();
  std::vector<double> ms;
  double cpuSum = 0, callCpuSum = 0;
  Image picture;
  if (o.discs >= 0) RenderDiscField(o.discs, size.width, size.height, &picture);
  // With frames in flight a frame's time is the interval from the previous frame's end, as a
  // host sees its frame rate; with none (glFinish after each) it is the frame alone.
  FramePacer pacer(o.inFlight);
  Clock::time_point previousEnd = Clock::now();
  for (int i = 0; i < o.warmup + o.frames; ++i) {
    const double t = static_cast<double>(i) / 30.0;
    if (o.discs < 0) RenderScene(o.scene, t, size.width, size.height, false, &picture);
    // Every input gets the same picture (a mixer's second too), but for the inputs a chain
    // links to the plug-in before.
    for (size_t l = 0; (o.discs < 0 || i == 0) && l < chain.size(); ++l) {
      for (size_t k = l == 0 ? 0 : 1; k < chain.layer(l).inputCount(); ++k) {
        if (!chain.layer(l).UploadInput(k, picture, o.padded, error)) {
          pacer.Drain();
          return fail(*error);
        }
      }
    }
    if (isPlugin) {
      for (const ControlSwitch& c : o.switches) {
        if (c.frame == i && !layer->instance().SetParameter(c.name, c.value, error)) {
          pacer.Drain();
          return fail("--switch " + c.name + ": " + *error);
        }
      }
    }
    if (o.inFlight == 0) glFinish();
    const auto start = o.inFlight == 0 || i == 0 ? Clock::now() : previousEnd;
    const double cpuStart = ProcessCpuMs();
    const double callStart = ThreadCpuMs();
    if (!chain.Frame(t, 120.0, error)) {  // with --strict, also a broken host contract
      pacer.Drain();
      return fail(*error);
    }
    const double callCpu = ThreadCpuMs() - callStart;
    pacer.FrameQueued();
    if (i == 0 && o.inFlight != 0) glFinish();  // the first frame is timed to its end
    previousEnd = Clock::now();
    const double elapsed = std::chrono::duration<double, std::milli>(previousEnd - start).count();
    const double cpu = ProcessCpuMs() - cpuStart;
    timing->frameMs.push_back(elapsed);
    timing->callCpuFrameMs.push_back(callCpu);
    if (i >= o.warmup) {
      ms.push_back(elapsed);
      cpuSum += cpu;
      callCpuSum += callCpu;
    }
  }
  pacer.Drain();
  timing->firstFrameMs = timing->frameMs.empty() ? 0.0 : timing->frameMs.front();
  std::set<GLuint> ownTextures = hostTextures;
  for (size_t l = 0; l < chain.size(); ++l) {
    ownTextures.insert(chain.layer(l).output().texture());
    for (size_t k = 0; k < chain.layer(l).inputCount(); ++k) {
      ownTextures.insert(chain.layer(l).input(k).texture());
    }
  }
  timing->haveMemory =
      MeasureGlObjects(ownTextures, hostBuffers, &timing->memory, &timing->memoryError);
  if (!chain.Remove()) {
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
  // Points the descriptor behind stderr at a temporary file and keeps a duplicate of the old one
  // for End. Working on the descriptor also catches writes that bypass this stdio stream.
  bool Begin() {
    // Text still in the buffer belongs to the time before the capture and must reach the real
    // stream.
    std::fflush(stderr);
    file_ = std::tmpfile();
    if (file_ == nullptr) return false;
    saved_ = DupFd(FileNo(stderr));
    if (saved_ < 0 || Dup2Fd(FileNo(file_), FileNo(stderr)) < 0) {
      // Undoes whatever part had succeeded: End restores the stream only if it was saved, and
      // closes the file only if it was opened.
      End();
      return false;
    }
    return true;
  }
  std::string End() {
    std::string text;
    // Must come before the descriptor is put back, or text still in the buffer would go to the
    // real stream and be missing from the capture.
    std::fflush(stderr);
    if (saved_ >= 0) {
      Dup2Fd(saved_, FileNo(stderr));
      CloseFd(saved_);
      saved_ = -1;
    }
    if (file_ != nullptr) {
      // The duplicated descriptor shares its position with the file, so after the writes it stands
      // at the end; without going back, nothing would be read.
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

// The switch costs, the instance's GPU memory and the blob readback's latency of one size.
void PrintBenchExtras(const BenchOptions& o, const std::vector<double>& frameMs,
                      const std::vector<double>& callCpuMs, bool haveMemory,
                      const GlObjectSizes& memory, const std::string& memoryError,
                      const std::string& printed) {
  if (!o.switches.empty()) {
    // The calling thread's CPU time inside the frame call holds what the plug-in and the
    // driver's front end do there (a program compiled on first use among it), and is far
    // steadier than wall time on a busy machine.
    double steadyCpu = 0;
    // The same judgement is made twice, on CPU time here and on wall time below, and each is set
    // against its own steady median.
    const std::vector<SwitchCost> cpuCosts =
        CostOfSwitches(callCpuMs, o.switches, o.warmup, &steadyCpu);
    double steady = 0;
    const std::vector<SwitchCost> costs = CostOfSwitches(frameMs, o.switches, o.warmup, &steady);
    std::printf(
        "  switches: slowest of the %d frames from the switch on, against the steady "
        "median %.1f ms (frame call CPU: %.1f ms)\n",
        kSwitchWindow, steady, steadyCpu);
    // A neighbouring time of 0 prints a ratio of 0 instead of dividing by zero.
    for (const SwitchCost& c : costs) {
      std::printf(
          "    %s=%s @%d: frame %d %.1f ms = %.2f x steady; %.2f x the %.1f ms before "
          "it, %.2f x the %.1f ms after it\n",
          c.at.name.c_str(), c.at.value.c_str(), c.at.frame, c.slowestFrame, c.slowestMs, c.ratio,
          c.beforeMs > 0 ? c.slowestMs / c.beforeMs : 0.0, c.beforeMs,
          c.afterMs > 0 ? c.slowestMs / c.afterMs : 0.0, c.afterMs);
      std::printf("    %s=%s @%d: the %d frames from it %.1f ms = %.2f x as many steady frames "
                  "in a row\n",
                  c.at.name.c_str(), c.at.value.c_str(), c.at.frame, kSwitchWindow, c.windowMs,
                  c.windowRatio);
    }
    for (const SwitchCost& c : cpuCosts) {
      std::printf(
          "    %s=%s @%d, frame call CPU: frame %d %.1f ms = %.2f x steady; %.1f ms "
          "before it, %.1f ms after it\n",
          c.at.name.c_str(), c.at.value.c_str(), c.at.frame, c.slowestFrame, c.slowestMs, c.ratio,
          c.beforeMs, c.afterMs);
    }
    // A switch with too few frames after it gets no cost, so the difference in length is the
    // number not judged.
    if (costs.size() < o.switches.size()) {
      std::printf("    (%zu switch(es) too close to the end of the run to judge)\n",
                  o.switches.size() - costs.size());
    }
  }
  if (haveMemory) {
    const double mib = 1.0 / (1024.0 * 1024.0);
    const double textures = static_cast<double>(memory.textureBytes) * mib;
    const double buffers = static_cast<double>(memory.bufferBytes) * mib;
    std::printf("  gpu memory MiB: %.1f (%d textures %.1f, %d buffers %.1f)\n", textures + buffers,
                memory.textures, textures, memory.buffers, buffers);
    std::string kinds;
    for (const std::string& k : memory.textureKinds) kinds += (kinds.empty() ? "" : ", ") + k;
    if (!kinds.empty()) std::printf("    textures: %s\n", kinds.c_str());
  } else {
    std::printf("  gpu memory: %s\n", memoryError.c_str());
  }
  // Adds up every readback report in the captured text. Each line's mean is weighted by its
  // copies: a mean of 2 over 10 copies and one of 3 over 30 give (20 + 90) / 40 = 2.75 frames.
  int lines = 0, copies = 0, most = 0;
  double frameSum = 0;
  for (size_t at = printed.find("readback frames:"); at != std::string::npos;
       at = printed.find("readback frames:", at + 1)) {
    zul::diag::ReadbackFrames r;
    // A line that has the marker but does not parse is passed over; the search goes on one
    // character further, so the loop still moves ahead.
    if (!zul::diag::ParseReadbackLine(printed.c_str() + at, &r)) continue;
    ++lines;
    copies += r.copies;
    frameSum += r.mean * r.copies;
    most = std::max(most, r.max);
  }
  // Only a plug-in that reports its read-backs (FX_READBACK_FRAMES) gets the line.
  if (lines > 0) {
    std::printf("  blob readback: read %.2f frames after its copy (mean of %d), %d at most\n",
                frameSum / copies, copies, most);
  }
}

}  // namespace

namespace {

// The plug-ins bench times, in the chain's order.
std::vector<std::string> BenchPaths(const BenchOptions& o) {
  std::vector<std::string> paths = {o.plugin};
  for (const ChainStep& step : o.then) paths.push_back(step.plugin);
  return paths;
}

}  // namespace

int RunBench(const BenchOptions& o) {
  std::string error;
  auto context = GlContext::Create(o.strict, &error);
  if (!context) return EnvironmentFailure(NoGlContextSentence(error));
  // The plug-in reads the switch once, when it is loaded.
  if (o.passTimes) {
    SetEnvironment("FX_PASS_TIMES", "1");
    SetEnvironment("FX_FIELD_TIMES", "1");
  }
  SetEnvironment("FX_READBACK_FRAMES", "1");  // a line for every copy read
  // Without --strict no checker sees the calls, so that they are timed bare.
  Session session(o.strict ? ContractCheck::kStrict : ContractCheck::kOff);
  session.SetTimeUnit(o.timeUnit);
  const ContractChecker& checker = session.checker();
  std::vector<const LoadedPlugin*> chain;
  if (!LoadChain(&session, BenchPaths(o), &chain, &error)) return Fail(error);
  std::vector<std::vector<ParamSetting>> params = {o.params};
  std::string names;
  for (const LoadedPlugin* lib : chain)
    names += (names.empty() ? "" : " then ") + lib->identity.name;
  for (const ChainStep& step : o.then) params.push_back(step.params);
  const LoadedPlugin* base =
      o.baseline.empty()
          ? session.LoadBuiltIn(kBuiltInPassThroughName, &BuiltInPassThroughMain, &error)
          : session.Load(o.baseline, &error);
  if (!base) return Fail(error);
  const PluginIdentity& baseId = base->identity;
  const std::string baseName =
      o.baseline.empty() ? std::string(kBuiltInPassThroughName) : baseId.name;
  if (baseId.type != ff::kTypeEffect || InputCount(baseId) != 1) {
    std::fprintf(stderr,
                 "zulhost: warning: the baseline %s is a %s taking %zu input(s), not a "
                 "pass-through effect of one input; the ratios compare unlike work\n",
                 baseId.name.c_str(), PluginTypeName(baseId.type).c_str(), InputCount(baseId));
  }

  const std::string pacing =
      o.inFlight == 0 ? "glFinish per frame" : std::to_string(o.inFlight) + " frames in flight";
  std::printf("zulhost bench: %s vs %s, %d frames after %d warm-up, %s%s\n", names.c_str(),
              baseName.c_str(), o.frames, o.warmup, pacing.c_str(),
              o.strict ? ", strict checks included" : "");
  std::printf("renderer: %s\n", context->Describe().c_str());
  if (o.discs < 0 && o.scene != Scene::kDemo) std::printf("scene: %s\n", SceneName(o.scene));
  std::printf("%-11s %22s %22s %8s\n", "size", "plugin ms (median)", "baseline ms (median)",
              "ratio");
  int code = 0;
  for (const Size& s : o.sizes) {
    Timing plugin, baseline;
    StderrCapture capture;
    const bool capturing = capture.Begin();
    const bool timed = CheckGlSize(s.width, s.height, &error) &&
                       TimeLayer(&session, {base}, {}, o, false, s, &baseline, &error) &&
                       TimeLayer(&session, chain, params, o, true, s, &plugin, &error);
    const std::string printed = capturing ? capture.End() : std::string();
    // Everything else the run printed goes on to the standard error stream.
    for (size_t start = 0; start < printed.size();) {
      size_t end = printed.find('\n', start);
      if (end == std::string::npos) end = printed.size();
      const std::string line = printed.substr(start, end - start);
      start = end + 1;
      if (!diag::IsPassTimingLine(line) && line.rfind("readback frames:", 0) != 0 &&
          !line.empty()) {
        std::fprintf(stderr, "%s\n", line.c_str());
      }
    }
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
    std::printf(
        "  instantiation ms: plugin %.1f, baseline %.1f; first frame ms: plugin %.1f, "
        "baseline %.1f\n",
        plugin.instantiateMs, baseline.instantiateMs, plugin.firstFrameMs, baseline.firstFrameMs);
    PrintBenchExtras(o, plugin.frameMs, plugin.callCpuFrameMs, plugin.haveMemory, plugin.memory,
                     plugin.memoryError, printed);
    std::printf("  cpu ms per frame: plugin %.3f, baseline %.3f, ratio %.2f; calling thread "
                "inside the frame call: plugin %.3f, baseline %.3f\n",
                plugin.cpuMs, baseline.cpuMs, baseline.cpuMs > 0 ? plugin.cpuMs / baseline.cpuMs : 0.0,
                plugin.callCpuMs, baseline.callCpuMs);
    diag::PassTimes stages{};
    if (o.passTimes && diag::MeanPassLines(printed, &stages)) {
      double total = 0;
      for (double v : stages) total += v;
      std::printf(
          "  stages ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f "
          "blit %.3f debris %.3f (fields %.0f%% of %.3f)\n",
          stages[diag::kPassStab], stages[diag::kPassFields], stages[diag::kPassHist],
          stages[diag::kPassPre], stages[diag::kPassState], stages[diag::kPassMain],
          stages[diag::kPassBlit], stages[diag::kPassDebris],
          total > 0 ? 100.0 * stages[diag::kPassFields] / total : 0.0, total);
    }
    diag::StepTimes steps{};
    if (o.passTimes && diag::MeanStepLines(printed, &steps)) {
      // The field stage against one pass-through frame of the same size.
      const double fieldPasses = steps[diag::kStepMask] + steps[diag::kStepBlur] +
                                 steps[diag::kStepSmooth] + steps[diag::kStepMotion] +
                                 steps[diag::kStepPhysics] + steps[diag::kStepLowPass];
      std::printf(
          "  field passes ms: mask %.3f blurs %.3f smoothing %.3f motion %.3f physics %.3f "
          "inertia %.3f (sum %.3f = %.2f x pass-through); blob hook %.3f; stab %.3f "
          "reveal %.3f\n",
          steps[diag::kStepMask], steps[diag::kStepBlur], steps[diag::kStepSmooth],
          steps[diag::kStepMotion], steps[diag::kStepPhysics], steps[diag::kStepLowPass],
          fieldPasses, baseline.mean > 0 ? fieldPasses / baseline.mean : 0.0,
          steps[diag::kStepAfterFields], steps[diag::kStepStab], steps[diag::kStepReveal]);
    }
    std::fflush(stdout);
  }
  session.Close();
  return code;
}

// Returns 0 when the pictures match within the limits, and 1 when they differ, have different
// sizes or cannot be read.
int RunCompare(const CompareOptions& o) {
  Image a, b;
  std::string error;
  if (!ReadPng(o.a, &a, &error) || !ReadPng(o.b, &b, &error)) return Fail(error);
  // Premultiplying both makes colour count only as far as it is visible: two fully transparent
  // pixels of different colours become equal.
  if (o.premultiplied) {
    Premultiply(&a);
    Premultiply(&b);
  }
  const ImageDiff d = CompareImages(a, b, o.tolerance);
  if (!d.sameSize) {
    return Fail(o.a + " is " + std::to_string(a.width) + "x" + std::to_string(a.height) + ", " +
                o.b + " is " + std::to_string(b.width) + "x" + std::to_string(b.height));
  }
  // Judged by the share of pixels over the tolerance, not by the largest difference. With a limit
  // of 0.01, a picture of 1000 pixels may have 10 of them over and still pass.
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
    case CommandLine::Command::kInfo: {
      std::vector<std::string> plugins = {c.infoPlugin};
      plugins.insert(plugins.end(), c.infoThen.begin(), c.infoThen.end());
      return RunInfo(plugins, c.infoJson);
    }
    case CommandLine::Command::kRender:
      return RunRender(c.render);
    case CommandLine::Command::kBench:
      return RunBench(c.bench);
    case CommandLine::Command::kCompare:
      return RunCompare(c.compare);
    case CommandLine::Command::kThumbnail:
      return RunThumbnail(c.thumbnailPlugin, c.thumbnailOutput);
    case CommandLine::Command::kValidate:
      return RunValidate(c.validate);
    case CommandLine::Command::kNone:
      break;
  }
  std::fputs(c.text.c_str(), c.exitCode == 0 ? stdout : stderr);
  return c.exitCode;
}

}  // namespace zulhost
