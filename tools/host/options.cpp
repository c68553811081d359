#include "tools/host/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "tools/host/parameters.h"

namespace zulhost {
namespace {

// Walks "--name value", "--name=value" and positional arguments.
class ArgReader {
 public:
  explicit ArgReader(const std::vector<std::string>& args) : args_(args) {}

  // Advances to the next argument; false at the end.
  bool Next() {
    if (i_ >= args_.size()) return false;
    const std::string& a = args_[i_++];
    inline_.clear();
    hasInline_ = false;
    if (a.size() > 2 && a[0] == '-' && a[1] == '-') {
      const size_t eq = a.find('=');
      option_ = a.substr(0, eq);
      if (eq != std::string::npos) {
        inline_ = a.substr(eq + 1);
        hasInline_ = true;
      }
      positional_ = false;
    } else {
      option_ = a;
      positional_ = true;
    }
    return true;
  }
  bool positional() const { return positional_; }
  const std::string& option() const { return option_; }
  bool hasInlineValue() const { return hasInline_; }
  // The option's value, inline or the next argument.
  bool Value(std::string* value, std::string* error) {
    if (hasInline_) {
      *value = inline_;
      return true;
    }
    if (i_ >= args_.size()) {
      *error = option_ + " needs a value";
      return false;
    }
    *value = args_[i_++];
    return true;
  }

 private:
  const std::vector<std::string>& args_;
  size_t i_ = 0;
  std::string option_, inline_;
  bool hasInline_ = false;
  bool positional_ = false;
};

bool ToInt(const std::string& text, int min, int* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < min || v > 1000000000L) return false;
  *out = static_cast<int>(v);
  return true;
}

bool ToDouble(const std::string& text, double* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool Bad(const std::string& option, const std::string& value, const char* want,
         std::string* error) {
  *error = option + ": \"" + value + "\" is not " + want;
  return false;
}

bool ReadParam(ArgReader* r, std::vector<ParamSetting>* params, std::string* error) {
  std::string v, name, value;
  if (!r->Value(&v, error)) return false;
  if (!SplitAssignment(v, &name, &value)) return Bad("--param", v, "Name=value", error);
  params->emplace_back(name, value);
  return true;
}

bool Unknown(const ArgReader& r, std::string* error) {
  *error = (r.positional() ? "unexpected argument " : "unknown option ") + r.option();
  return false;
}

bool NoInlineValue(const ArgReader& r, std::string* error) {
  if (!r.hasInlineValue()) return true;
  *error = r.option() + " takes no value";
  return false;
}

}  // namespace

bool ParseSize(const std::string& text, Size* size) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  int w = 0, h = 0;
  if (!ToInt(text.substr(0, x), 1, &w) || !ToInt(text.substr(x + 1), 1, &h)) return false;
  if (w > 16384 || h > 16384) return false;
  *size = {w, h};
  return true;
}

bool ParseRenderOptions(const std::vector<std::string>& args, RenderOptions* o,
                        std::string* error) {
  ArgReader r(args);
  std::string v;
  while (r.Next()) {
    const std::string& opt = r.option();
    if (r.positional()) {
      if (!o->plugin.empty()) return Unknown(r, error);
      o->plugin = opt;
    } else if (opt == "--size") {
      if (!r.Value(&v, error)) return false;
      if (!ParseSize(v, &o->size)) return Bad(opt, v, "a size like 1280x720", error);
      o->sizeGiven = true;
    } else if (opt == "--frames") {
      if (!r.Value(&v, error)) return false;
      if (!ToInt(v, 1, &o->frames)) return Bad(opt, v, "a frame count of 1 or more", error);
    } else if (opt == "--fps") {
      if (!r.Value(&v, error)) return false;
      if (!ToDouble(v, &o->fps) || o->fps <= 0) return Bad(opt, v, "a positive rate", error);
    } else if (opt == "--bpm") {
      if (!r.Value(&v, error)) return false;
      if (!ToDouble(v, &o->bpm) || o->bpm <= 0) return Bad(opt, v, "a positive tempo", error);
    } else if (opt == "--start-time") {
      if (!r.Value(&v, error)) return false;
      if (!ToDouble(v, &o->startTime)) return Bad(opt, v, "a time in seconds", error);
    } else if (opt == "--param") {
      if (!ReadParam(&r, &o->params, error)) return false;
    } else if (opt == "--input") {
      if (!r.Value(&o->input, error)) return false;
    } else if (opt == "--output") {
      if (!r.Value(&o->output, error)) return false;
    } else if (opt == "--contact-sheet") {
      if (!r.Value(&o->contactSheet, error)) return false;
    } else if (opt == "--sheet-tiles") {
      if (!r.Value(&v, error)) return false;
      if (!ToInt(v, 1, &o->sheetTiles)) return Bad(opt, v, "a tile count", error);
    } else if (opt == "--sheet-columns") {
      if (!r.Value(&v, error)) return false;
      if (!ToInt(v, 1, &o->sheetColumns)) return Bad(opt, v, "a column count", error);
    } else if (opt == "--sheet-tile-width") {
      if (!r.Value(&v, error)) return false;
      if (!ToInt(v, 8, &o->sheetTileWidth)) return Bad(opt, v, "a width of 8 or more", error);
    } else if (opt == "--backdrop") {
      if (!NoInlineValue(r, error)) return false;
      o->backdrop = true;
    } else if (opt == "--padded") {
      if (!NoInlineValue(r, error)) return false;
      o->padded = true;
    } else if (opt == "--strict") {
      if (!NoInlineValue(r, error)) return false;
      o->strict = true;
    } else if (opt == "--no-progress") {
      if (!NoInlineValue(r, error)) return false;
      o->progress = false;
    } else {
      return Unknown(r, error);
    }
  }
  if (o->plugin.empty()) {
    *error = "render needs a plug-in path";
    return false;
  }
  return true;
}

bool ParseBenchOptions(const std::vector<std::string>& args, BenchOptions* o, std::string* error) {
  ArgReader r(args);
  std::string v;
  while (r.Next()) {
    const std::string& opt = r.option();
    if (r.positional()) {
      if (!o->plugin.empty()) return Unknown(r, error);
      o->plugin = opt;
    } else if (opt == "--baseline") {
      if (!r.Value(&o->baseline, error)) return false;
    } else if (opt == "--size") {
      Size s;
      if (!r.Value(&v, error)) return false;
      if (!ParseSize(v, &s)) return Bad(opt, v, "a size like 1280x720", error);
      o->sizes.push_back(s);
    } else if (opt == "--frames") {
      if (!r.Value(&v, error)) return false;
      if (!ToInt(v, 1, &o->frames)) return Bad(opt, v, "a frame count of 1 or more", error);
    } else if (opt == "--warmup") {
      if (!r.Value(&v, error)) return false;
      if (!ToInt(v, 0, &o->warmup)) return Bad(opt, v, "a frame count", error);
    } else if (opt == "--param") {
      if (!ReadParam(&r, &o->params, error)) return false;
    } else if (opt == "--padded") {
      if (!NoInlineValue(r, error)) return false;
      o->padded = true;
    } else if (opt == "--strict") {
      if (!NoInlineValue(r, error)) return false;
      o->strict = true;
    } else if (opt == "--scene") {
      if (!r.Value(&v, error)) return false;
      if (v == "demo") {
        o->discs = -1;
      } else if (v.rfind("discs:", 0) != 0 || !ToInt(v.substr(6), 0, &o->discs) || o->discs > 16) {
        return Bad(opt, v, "demo or discs:N with N from 0 to 16", error);
      }
    } else if (opt == "--pass-times") {
      if (!NoInlineValue(r, error)) return false;
      o->passTimes = true;
    } else {
      return Unknown(r, error);
    }
  }
  if (o->plugin.empty() || o->baseline.empty()) {
    *error = "bench needs a plug-in path and --baseline PASSTHROUGH";
    return false;
  }
  if (o->sizes.empty()) o->sizes = {{1280, 720}, {1920, 1080}, {3840, 2160}};
  return true;
}

bool ParseCompareOptions(const std::vector<std::string>& args, CompareOptions* o,
                         std::string* error) {
  ArgReader r(args);
  std::string v;
  int files = 0;
  while (r.Next()) {
    const std::string& opt = r.option();
    if (r.positional()) {
      if (files == 2) return Unknown(r, error);
      (files++ == 0 ? o->a : o->b) = opt;
    } else if (opt == "--tolerance") {
      if (!r.Value(&v, error)) return false;
      if (!ToInt(v, 0, &o->tolerance)) return Bad(opt, v, "a level difference", error);
    } else if (opt == "--max-fraction") {
      if (!r.Value(&v, error)) return false;
      if (!ToDouble(v, &o->maxFraction) || o->maxFraction < 0 || o->maxFraction > 1) {
        return Bad(opt, v, "a fraction between 0 and 1", error);
      }
    } else if (opt == "--straight") {
      if (!NoInlineValue(r, error)) return false;
      o->premultiplied = false;
    } else {
      return Unknown(r, error);
    }
  }
  if (files != 2) {
    *error = "compare needs two PNG files";
    return false;
  }
  return true;
}

const char* UsageText() {
  return R"(zulhost: a headless FFGL 2 host

  zulhost info PLUGIN
      Identity and parameter table of an FFGL 2 plug-in.

  zulhost render PLUGIN [options]
      Renders frames through the plug-in with a deterministic clock
      (time = start + frame / fps, sent with SET_TIME before each frame).
      --size WxH              output and input size (default 640x360, or the input's own)
      --frames N              frame count (default: the whole input; 30 for demo or one PNG)
      --fps F                 host frame rate (default 30)
      --bpm B                 tempo sent with SET_BEATINFO (default 120, 4/4 bar phase)
      --start-time T          host time of frame 0 in seconds (default 0)
      --param Name=value      sets a parameter by name (spaces or underscores); options
                              by label (--param Blob_Source=Bright) or index; repeatable
      --input demo|FILE.png|PATTERN.png|VIDEO
                              the input (default demo: the built-in walking figure)
      --backdrop              demo scene over an opaque dark backdrop
      --output PATTERN.png|FILE.png|VIDEO
                              writes frames (PNG: straight alpha; video: over black)
      --contact-sheet FILE.png
                              one picture with a grid of every k-th frame
      --sheet-tiles N         at most N tiles on the sheet (default 16)
      --sheet-columns N       tiles per row (default 4)
      --sheet-tile-width W    tile width in pixels (default 320)
      --padded                input texture larger than the picture (power-of-two sides)
      --strict                checks the host contract after every plugMain call and stops
                              with a nonzero exit at the first difference (debug context)
      --no-progress           no progress bar on a terminal

  zulhost bench PLUGIN --baseline PASSTHROUGH [--size WxH]... [--frames N] [--warmup N]
                [--param Name=value]... [--padded] [--strict] [--scene demo|discs:N]
                [--pass-times]
      Times the plug-in against the baseline at each size (default 1280x720, 1920x1080,
      3840x2160): ms per frame with glFinish after each frame, and the ratio; the CPU time
      of a frame (all threads, steadier on a shared machine) and of the frame call itself.
      --scene discs:N   a still picture of N bright discs (with Blob_Source=Bright: N blobs)
      --pass-times      sets FX_PASS_TIMES and FX_FIELD_TIMES for the plug-in and prints its
                        mean GPU time per pipeline stage and per field pass beside the frame
                        times (the queries cost a little)

  zulhost compare A.png B.png [--tolerance L] [--max-fraction F] [--straight]
      Compares two pictures: fails when more than a fraction F (default 0.001) of the
      pixels differ by more than L levels (default 3) in a channel. Compares
      premultiplied values unless --straight.

Video goes through ffmpeg and ffprobe pipes; they must be on the PATH.
)";
}

}  // namespace zulhost
