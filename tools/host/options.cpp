/*
 * Turns the words of a command line into filled option structs, or into a text and exit code to
 * print. The Add functions register a command's options on a CLI11 app with callbacks that
 * convert, check and store each value. SplitChain must take the plug-ins of a chain away before
 * CLI11 parses the rest, and the Check functions run after the parse for what CLI11 was not told
 * to require. ParseCommandLine does this for the whole program, while the ParseXOptions functions
 * do it for one command through ParseAlone; both share the same Add and Check functions. A bad
 * value leaves a callback as a CLI11 exception, caught where the parse was started.
 */
#include "tools/host/options.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>

#include "tools/host/automation.h"
#include "tools/host/chain_options.h"
#include "tools/host/parameters.h"
#include "tools/host/validate_groups.h"
#include "zul_version.h"

namespace zulhost {
namespace {

// Accepts a decimal number from min to 1000000000 that fills the whole text: "30" passes, "30x"
// stops with end at the x and fails, and so does an empty text. The upper bound keeps the cast to
// int from overflowing even where long is wider. *out is written only on success, but callers with
// a tighter upper limit test it afterwards, so their field can hold a refused number by the time
// Bad throws.
bool ToInt(const std::string& text, int min, int* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < min || v > 1000000000L) return false;
  *out = static_cast<int>(v);
  return true;
}

// Like ToInt, the whole text must be used up. strtod also reads "inf" and "nan", which isfinite
// refuses, so callers can compare the result with plain < and > and need no NaN case. Limits are
// the caller's job: a value that parses but is out of range has already been stored when the
// caller calls Bad.
bool ToDouble(const std::string& text, double* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// A value that does not fit: CLI11 reports it as "--frames: "0" is not a frame count ...".
[[noreturn]] void Bad(const std::string& option, const std::string& value,
                      const std::string& want) {
  // ValidationError derives from CLI::ParseError, so throwing it from inside an option's callback
  // ends the parse and reaches the handlers in ParseAlone and ParseCommandLine.
  throw CLI::ValidationError(option, "\"" + value + "\" is not " + want);
}

// An option taking one value, converted and checked by `apply` (which calls Bad). Given twice,
// the last value counts.
CLI::Option* AddValue(CLI::App* app, const std::string& name, const std::string& help,
                      std::function<void(const std::string&)> apply,
                      const std::string& valueName = "") {
  CLI::Option* o = app->add_option_function<std::string>(name, std::move(apply), help);
  o->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  if (!valueName.empty()) o->type_name(valueName);
  return o;
}

// An option taking one value each time it is given, all kept in order.
CLI::Option* AddRepeated(CLI::App* app, const std::string& name, const std::string& help,
                         std::function<void(const std::vector<std::string>&)> apply,
                         const std::string& valueName) {
  CLI::Option* o = app->add_option_function<std::vector<std::string>>(name, std::move(apply), help);
  // A vector option would otherwise go on taking words: in "--param Mix=1 plugin.dll" it could
  // swallow the plug-in's path as a second value. One value for each occurrence prevents that, and
  // TakeAll replaces the TakeLast default that Configure sets, which would keep just the final
  // one.
  o->expected(1)->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  o->type_name(valueName);
  return o;
}

// A flag without a value ("--strict=yes" is an error).
CLI::Option* AddFlag(CLI::App* app, const std::string& name, const std::string& help,
                     std::function<void()> set) {
  CLI::Option* o = app->add_flag_callback(name, std::move(set), help);
  o->disable_flag_override();
  return o;
}

// What --size wants, for its error: a size too large to render is told the limit.
std::string SizeWanted(const std::string& text) {
  // Reads the text again without the side limit, to tell a well-formed size that is too large from
  // one that is no size at all. For "abc" or "0x720" this stays at its default and the general
  // message is returned. Call it only after ParseSize has refused the text.
  Size unlimited;
  const size_t x = text.find_first_of("xX");
  int w = 0, h = 0;
  if (x != std::string::npos && ToInt(text.substr(0, x), 1, &w) &&
      ToInt(text.substr(x + 1), 1, &h)) {
    unlimited = {w, h};
  }
  if (unlimited.width > kMaxSizeSide || unlimited.height > kMaxSizeSide) {
    return "a size zulhost can render: at most " + std::to_string(kMaxSizeSide) +
           " pixels a side, the largest OpenGL texture it draws into";
  }
  return "a size like 1280x720";
}

// The flag behind given, which may be null, is set only once the size has parsed. It lets later
// code tell a size that was asked for from a default that happens to be equal.
CLI::Option* AddSize(CLI::App* app, Size* size, bool* given, const std::string& help) {
  return AddValue(
      app, "--size", help,
      [size, given](const std::string& v) {
        if (!ParseSize(v, size)) Bad("--size", v, SizeWanted(v));
        if (given) *given = true;
      },
      "WxH");
}

CLI::Option* AddInFlight(CLI::App* app, int* inFlight, const std::string& help) {
  return AddValue(
      app, "--in-flight", help,
      [inFlight](const std::string& v) {
        // "none" is stored as -1, a value that cannot be typed as a number because ToInt is given
        // a minimum of 0. So 0 (wait for every frame) and -1 (never wait) stay distinct, and 17 is
        // refused by the second test.
        if (v == "none") {
          *inFlight = -1;
        } else if (!ToInt(v, 0, inFlight) || *inFlight > 16) {
          Bad("--in-flight", v, "a frame count from 0 to 16, or none");
        }
      },
      "N|none");
}

CLI::Option* AddParams(CLI::App* app, std::vector<ParamSetting>* params) {
  return AddRepeated(
      app, "--param",
      "sets a parameter by name or display name (spaces or underscores) before the first frame; "
      "options by label (--param Blob_Source=Bright), by the value info prints, or by index "
      "written #2; an event is pressed for one frame; repeatable",
      [params](const std::vector<std::string>& values) {
        // Only the Name=value form is checked here; whether the plug-in has such a parameter
        // cannot be known before it is loaded. Settings are appended in the order given, and a
        // name given twice is kept twice.
        for (const std::string& v : values) {
          std::string name, value;
          if (!SplitAssignment(v, &name, &value)) Bad("--param", v, "Name=value");
          params->emplace_back(name, value);
        }
      },
      "Name=value");
}

void AddTimeUnit(CLI::App* app, TimeUnit* unit) {
  AddValue(
      app, "--time-unit",
      "the unit of SET_TIME: ms (default, as the field's main host sends it) or s (as older "
      "host libraries do)",
      [unit](const std::string& v) {
        if (v == "ms") {
          *unit = TimeUnit::kMilliseconds;
        } else if (v == "s") {
          *unit = TimeUnit::kSeconds;
        } else {
          Bad("--time-unit", v, "ms or s");
        }
      },
      "ms|s");
}

void AddCallTimeout(CLI::App* app, double* seconds) {
  AddValue(
      app, "--call-timeout",
      "seconds a plug-in call may take before it counts as hung (default 20)",
      [seconds](const std::string& v) {
        if (!ToDouble(v, seconds) || *seconds <= 0) {
          Bad("--call-timeout", v, "a number of seconds above 0");
        }
      },
      "S");
}

// The chain's option, for the help text (SplitChain takes it off before CLI11 parses).
void AddThen(CLI::App* app, const std::string& help) {
  // Bound to no variable, since the values are gone before CLI11 parses. Besides the help text,
  // registering it makes the name known to UnknownOption, which can then suggest it for a
  // misspelling.
  app->add_option("--then", help)->type_name("PLUGIN");
}

// How the frames fit, which codec writes them, whether sound follows, and the progress shown.
void AddMediaOptions(CLI::App* app, RenderOptions* o) {
  AddValue(
      app, "--fit",
      "when the output's aspect differs from the input's: contain (default: inside, with "
      "transparent bars), cover (fills it, the overflow cut) or stretch",
      [o](const std::string& v) {
        if (!ParseFitMode(v, &o->fit)) Bad("--fit", v, "contain, cover or stretch");
      },
      "contain|cover|stretch");
  // The name is stored as typed and not compared with the list of codecs here, so a misspelt codec
  // gets through the parse.
  AddValue(
      app, "--codec",
      "the video codec: h264 (default for .mp4), prores4444 (default for .mov, with alpha), hap, "
      "hap-alpha, hap-q (.mov), png (.mov), ffv1 (default for .mkv, lossless with alpha), vp9 "
      "(default for .webm, with alpha); --list-codecs",
      [o](const std::string& v) { o->codec = v; }, "NAME");
  AddFlag(app, "--list-codecs", "prints the codecs, which this ffmpeg can write, and exits",
          [o] { o->listCodecs = true; });
  AddFlag(app, "--no-audio", "leaves a video input's sound out of a video output",
          [o] { o->audio = false; });
  AddValue(
      app, "--progress",
      "bar (redrawn on a terminal), lines (a line every 5 s) or none; default: a bar on a "
      "terminal, lines otherwise",
      [o](const std::string& v) {
        if (!ParseProgressMode(v, &o->progressMode)) Bad("--progress", v, "bar, lines or none");
        // progress and progressMode say the same thing in two forms and have to change together;
        // --no-progress sets both as well.
        o->progress = o->progressMode != ProgressMode::kNone;
      },
      "bar|lines|none");
}

// Every callback holds the plain pointer o and writes through it during the parse, so *o must stay
// alive and in place until the parse has returned. An option that is not given runs no callback,
// which leaves the field at the default from its struct; a default quoted in a help text has to be
// kept equal to that by hand.
void AddRenderOptions(CLI::App* app, RenderOptions* o) {
  // Not marked as required, so that --list-codecs can stand alone; CheckRender reports a missing
  // path after the parse.
  app->add_option("PLUGIN", o->plugin, "the FFGL 2 plug-in (.dll or .so)")->type_name("PATH");
  AddThen(app,
          "then this plug-in on the one before's output, as a host's effect chain; the --param, "
          "--param-at and --automation after it are its own; repeatable");
  AddSize(app, &o->size, &o->sizeGiven, "output and input size (default 640x360, or the input's own)");
  AddValue(
      app, "--frames",
      "frame count (default: the whole input; 30 for demo, one PNG or a source; 1 from one PNG "
      "to one PNG)",
      [o](const std::string& v) {
        if (!ToInt(v, 1, &o->frames)) Bad("--frames", v, "a frame count of 1 or more");
      },
      "N");
  AddValue(
      app, "--fps",
      "host and output frame rate (default: the input video's own; 30 for the built-in scenes, "
      "pictures and PNG sequences); a video input is resampled to it",
      [o](const std::string& v) {
        if (!ToDouble(v, &o->fps) || o->fps <= 0 || o->fps > 1000) {
          Bad("--fps", v, "a positive rate up to 1000");
        }
        // Tells a rate that was typed from the default, which matters because the help promises a
        // video input's own rate when --fps is absent. It is set after the range check, so a
        // refused rate does not count as given.
        o->fpsGiven = true;
      },
      "F");
  AddValue(
      app, "--bpm", "tempo sent with SET_BEATINFO (default 120, 4/4 bar phase)",
      [o](const std::string& v) {
        if (!ToDouble(v, &o->bpm) || o->bpm <= 0) Bad("--bpm", v, "a positive tempo");
      },
      "B");
  AddValue(
      app, "--start-time", "host time of frame 0 in seconds (default 0)",
      [o](const std::string& v) {
        // Any finite time is accepted, including a negative one.
        if (!ToDouble(v, &o->startTime)) Bad("--start-time", v, "a time in seconds");
      },
      "T");
  AddTimeUnit(app, &o->timeUnit);
  AddParams(app, &o->params);
  AddRepeated(
      app, "--param-at",
      "sets a parameter at a moment of host time in seconds (2.5:Rings=8), or moves it "
      "linearly between two moments (2..4:Mix=0..1, or 2..4:Mix=1 from its value at 2 s); "
      "3:@size=320x180 changes the output size (RESIZE); values as --param; repeatable",
      [o](const std::vector<std::string>& values) {
        // Each change is parsed into a local that is then dropped: this only finds mistakes while
        // the command line is being read. What is kept is the text itself, in the order given, so
        // whoever uses paramAt has to parse it again.
        for (const std::string& v : values) {
          ParamChange change;
          std::string why;
          if (!ParseParamChange(v, &change, &why)) {
            // Thrown directly instead of through Bad, because ParseParamChange supplies its own
            // explanation and Bad would wrap it as "... is not ...".
            throw CLI::ValidationError("--param-at", why);
          }
          o->paramAt.push_back(v);
        }
      },
      "T[..T2]:Name=value");
  // Only the file's name is stored. The file is not opened here, so a missing file or a bad line
  // in it does not show up as an error of this parse.
  AddValue(
      app, "--automation", "a file of --param-at changes, one a line ('#' starts a comment)",
      [o](const std::string& v) { o->automation = v; }, "FILE");
  AddValue(
      app, "--input",
      "the input (default demo: the built-in walking figure; busy: an opaque picture that moves "
      "everywhere; swing: an opaque disc swinging fast across a transparent frame)",
      [o](const std::string& v) { o->input = v; }, "demo|busy|swing|FILE.png|PATTERN.png|VIDEO");
  AddValue(
      app, "--input2",
      "a mixer's second input, in the same forms as --input (default busy); a source takes no "
      "input, and every plug-in gets at least its declared minimum",
      [o](const std::string& v) {
        o->input2 = v;
        // Separates a second input that was asked for from the default one, even when both name
        // the same scene.
        o->input2Given = true;
      },
      "demo|busy|swing|FILE.png|PATTERN.png|VIDEO");
  AddValue(
      app, "--thumbnail-frames",
      "frames rendered before the first SET_TIME and not written, as a host's thumbnail "
      "renders come (0 to 2, default 0)",
      [o](const std::string& v) {
        if (!ToInt(v, 0, &o->thumbnailFrames) || o->thumbnailFrames > 2) {
          Bad("--thumbnail-frames", v, "0, 1 or 2");
        }
      },
      "N");
  AddFlag(app, "--verbose",
          "prints each parameter change sent, and the changes the plug-in reports through its "
          "parameter events, with the frame",
          [o] { o->verbose = true; });
  AddFlag(app, "--backdrop", "demo scene over an opaque dark backdrop",
          [o] { o->backdrop = true; });
  AddValue(
      app, "--output",
      "writes frames (PNG: straight alpha; video: in the --codec's form, with the input's sound)",
      [o](const std::string& v) { o->output = v; }, "PATTERN.png|FILE.png|VIDEO");
  AddValue(
      app, "--contact-sheet", "one picture with a grid of every k-th frame",
      [o](const std::string& v) { o->contactSheet = v; }, "FILE.png");
  AddValue(
      app, "--sheet-tiles", "at most N tiles on the sheet (default 16)",
      [o](const std::string& v) {
        if (!ToInt(v, 1, &o->sheetTiles)) Bad("--sheet-tiles", v, "a tile count");
      },
      "N");
  AddValue(
      app, "--sheet-columns", "tiles per row (default 4)",
      [o](const std::string& v) {
        if (!ToInt(v, 1, &o->sheetColumns)) Bad("--sheet-columns", v, "a column count");
      },
      "N");
  AddValue(
      app, "--sheet-tile-width", "tile width in pixels (default 320)",
      [o](const std::string& v) {
        if (!ToInt(v, 8, &o->sheetTileWidth)) Bad("--sheet-tile-width", v, "a width of 8 or more");
      },
      "W");
  AddFlag(app, "--padded", "input texture larger than the picture (power-of-two sides)",
          [o] { o->padded = true; });
  AddFlag(app, "--strict",
          "checks the host contract after every plugMain call and stops with a nonzero exit at "
          "the first difference (debug context)",
          [o] { o->strict = true; });
  AddFlag(app, "--no-progress", "no progress (the same as --progress none)", [o] {
    // Both fields are set, as in --progress, so that code testing either one sees progress as off.
    o->progress = false;
    o->progressMode = ProgressMode::kNone;
  });
  AddMediaOptions(app, o);
  AddInFlight(app, &o->inFlight,
              "frames the host keeps queued before it waits for the oldest, as a buffer swap "
              "does (default 2; 0 waits for every frame, none never waits)");
  AddCallTimeout(app, &o->callTimeout);
  app->footer(
      "Time is start + frame / fps seconds, sent with SET_TIME before each frame in "
      "milliseconds (--time-unit). FFT buffer parameters get the spectrum of the input's audio "
      "track every frame, or a steady test spectrum when it has none, and SET_SAMPLERATE. Video "
      "goes through ffmpeg and ffprobe pipes; they must be on the PATH.");
}

void AddBenchOptions(CLI::App* app, BenchOptions* o) {
  app->add_option("PLUGIN", o->plugin, "the FFGL 2 plug-in timed")->type_name("PATH");
  AddThen(app, "times the chain of PLUGIN then this one; the --param after it is its own");
  AddValue(
      app, "--baseline",
      "the pass-through plug-in timed beside it (default: the one built into zulhost)",
      [o](const std::string& v) { o->baseline = v; }, "PASSTHROUGH");
  // Not AddSize, which keeps a single size: here each one is appended. The list must be empty
  // before the parse, since sizes put in beforehand would be timed as well as the ones typed;
  // CheckBench adds the defaults afterwards if nothing was given.
  AddRepeated(
      app, "--size", "a size to time; repeatable (default 1280x720, 1920x1080, 3840x2160)",
      [o](const std::vector<std::string>& values) {
        for (const std::string& v : values) {
          Size s;
          if (!ParseSize(v, &s)) Bad("--size", v, SizeWanted(v));
          o->sizes.push_back(s);
        }
      },
      "WxH");
  AddValue(
      app, "--frames", "timed frames per size (default 30)",
      [o](const std::string& v) {
        if (!ToInt(v, 1, &o->frames)) Bad("--frames", v, "a frame count of 1 or more");
      },
      "N");
  AddValue(
      app, "--warmup", "untimed frames before (default 5)",
      [o](const std::string& v) {
        if (!ToInt(v, 0, &o->warmup)) Bad("--warmup", v, "a frame count");
      },
      "N");
  AddTimeUnit(app, &o->timeUnit);
  AddParams(app, &o->params);
  AddFlag(app, "--padded", "input texture larger than the picture", [o] { o->padded = true; });
  AddFlag(app, "--strict", "checks the host contract after every call", [o] { o->strict = true; });
  AddValue(
      app, "--scene",
      "demo; busy (an opaque picture that moves everywhere); swing (an opaque disc swinging "
      "fast across a transparent frame); or a still picture of N bright discs (with "
      "Blob_Source=Bright: N blobs)",
      [o](const std::string& v) {
        // A named scene is tried first and resets discs to -1, which marks that no disc picture is
        // wanted; 0 is a valid count and means a picture without discs. For "discs:12" the prefix
        // matches at position 0 and "12" is left after its six characters, giving 12. "discs:"
        // leaves an empty text, which ToInt refuses. In the disc case scene keeps its old value,
        // so discs has to be looked at first.
        if (SceneNamed(v, &o->scene)) {
          o->discs = -1;
        } else if (v.rfind("discs:", 0) != 0 || !ToInt(v.substr(6), 0, &o->discs) ||
                   o->discs > 16) {
          Bad("--scene", v, "demo, busy, swing or discs:N with N from 0 to 16");
        }
      },
      "demo|busy|swing|discs:N");
  AddFlag(app, "--pass-times",
          "sets FX_PASS_TIMES and FX_FIELD_TIMES for the plug-in and prints its mean GPU time "
          "per pipeline stage and per field pass beside the frame times (the queries cost a "
          "little)",
          [o] { o->passTimes = true; });
  AddInFlight(app, &o->inFlight,
              "frames queued before the host waits for the oldest (default 0: glFinish after "
              "each frame, which times each frame alone; with N, a frame's time is the interval "
              "between frames)");
  AddRepeated(
      app, "--switch",
      "sets a parameter just before frame F (counted from instantiation, warm-up included) "
      "and reports the slowest of the 3 frames from F on against the run's steady median (of "
      "the first plug-in of a chain); repeatable",
      [o](const std::vector<std::string>& values) {
        // Entries are collected in the order typed, not sorted by frame.
        for (const std::string& v : values) {
          ControlSwitch s;
          if (!ParseControlSwitch(v, &s)) Bad("--switch", v, "Name=value@frame");
          o->switches.push_back(s);
        }
      },
      "Name=value@F");
  app->footer(
      "Times the plug-in against the baseline at each size: ms per frame with glFinish after "
      "each frame, and the ratio; the CPU time of a frame (all threads, steadier on a shared "
      "machine) and of the frame call itself; the first frame after instantiation; the GPU "
      "memory the instance holds (the textures and buffers it made, each once); and the blob "
      "readback's latency in frames, which the plug-in reports with FX_READBACK_FRAMES.");
}

void AddCompareOptions(CLI::App* app, CompareOptions* o) {
  app->add_option("A", o->a, "the first picture")->type_name("PNG");
  app->add_option("B", o->b, "the second picture")->type_name("PNG");
  AddValue(
      app, "--tolerance", "levels a channel may differ by everywhere (default 3)",
      [o](const std::string& v) {
        if (!ToInt(v, 0, &o->tolerance)) Bad("--tolerance", v, "a level difference");
      },
      "L");
  AddValue(
      app, "--max-fraction", "...except on this fraction of the pixels (default 0.001)",
      [o](const std::string& v) {
        if (!ToDouble(v, &o->maxFraction) || o->maxFraction < 0 || o->maxFraction > 1) {
          Bad("--max-fraction", v, "a fraction between 0 and 1");
        }
      },
      "F");
  AddFlag(app, "--straight", "compare straight colour instead of premultiplied",
          [o] { o->premultiplied = false; });
}

void AddValidateOptions(CLI::App* app, ValidateOptions* o) {
  app->footer(
      "Groups: 1 Library, 2 Parameter table, 3 Instances, 4 Viewports and inputs, 5 Parameters,\n"
      "6 Time, 7 Contract, 8 Timing; --list names their checks. Exit code 0 when nothing\n"
      "failed, 1 when something failed, 2 for a usage error, 3 when this machine could not run\n"
      "the checks (no GL context, no display).");
  app->add_option("PLUGIN", o->plugin, "the FFGL 2 plug-in (.dll or .so)")->type_name("PATH");
  AddValue(
      app, "--level", "1 a smoke test of seconds .. 10 exhaustive (default 5)",
      [o](const std::string& v) {
        if (!ToInt(v, 1, &o->level) || o->level > 10) Bad("--level", v, "a level from 1 to 10");
      },
      "N");
  AddValue(
      app, "--report", "also writes the report as JSON into this file",
      [o](const std::string& v) { o->report = v; }, "FILE.json");
  AddValue(
      app, "--seed", "the seed of the random parameter changes (default 1)",
      [o](const std::string& v) {
        // Read as an int and widened afterwards, so seeds end at 1000000000 although the field is
        // 64 bits wide. The minimum of 0 matters for the cast, since a negative number would wrap
        // to a huge seed.
        int seed = 0;
        if (!ToInt(v, 0, &seed)) Bad("--seed", v, "a seed from 0 to 1000000000");
        o->seed = static_cast<uint64_t>(seed);
      },
      "N");
  AddValue(
      app, "--call-timeout",
      "seconds a plug-in call may take before it counts as hung (default 20)",
      [o](const std::string& v) {
        if (!ToDouble(v, &o->callTimeout) || o->callTimeout <= 0) {
          Bad("--call-timeout", v, "a number of seconds above 0");
        }
      },
      "S");
  AddRepeated(
      app, "--group", "runs this group only (1..8; repeatable)",
      [o](const std::vector<std::string>& values) {
        for (const std::string& v : values) {
          // Parsed into a local, so a number outside 1 to 8 never reaches the list. Repeats are
          // kept: "--group 3 --group 3" stores 3 twice.
          int g = 0;
          if (!ToInt(v, 1, &g) || g > 8) Bad("--group", v, "a group from 1 to 8");
          o->groups.push_back(g);
        }
      },
      "N");
  AddRepeated(
      app, "--skip", "leaves this check out (a name --list shows; repeatable)",
      [o](const std::vector<std::string>& values) {
        for (const std::string& v : values) {
          // Names are checked at once, because a misspelt one would match no check and the check
          // meant to be left out would run.
          if (!IsCheckName(v)) Bad("--skip", v, "a check's name (zulhost validate --list)");
          o->skip.push_back(v);
        }
      },
      "NAME");
  AddValue(
      app, "--repeat", "runs the whole set this many times (default 1)",
      [o](const std::string& v) {
        if (!ToInt(v, 1, &o->repeat) || o->repeat > 1000) Bad("--repeat", v, "a count from 1");
      },
      "N");
  AddFlag(app, "--random-order", "runs the groups of each run in an order drawn from --seed",
          [o] { o->randomOrder = true; });
  AddFlag(app, "--in-process",
          "runs every group in this process, for a debugger (a crash or hang stops the validator)",
          [o] { o->inProcess = true; });
  AddFlag(app, "--strict-robustness",
          "robustness findings (after values or host behaviour outside the FFGL rules) fail",
          [o] { o->strictRobustness = true; });
  AddFlag(app, "--list", "prints every check with the lowest level that runs it",
          [o] { o->list = true; });
  // The validator starts zulhost again in this mode for each group; not for users.
  AddValue(app, "--child-group", "", [o](const std::string& v) {
    if (!ToInt(v, 1, &o->childGroup) || o->childGroup > 8) Bad("--child-group", v, "a group");
  })->group("");
  // As with --child-group, the empty group name keeps the option out of the help. CheckValidate
  // insists on a journal whenever a child group is set.
  AddValue(app, "--journal", "", [o](const std::string& v) { o->journal = v; })->group("");
}

// The checks CLI11 does not make: what must be there, and bench's default sizes.
std::string CheckRender(const RenderOptions& o) {
  // As in the other Check functions, an empty string means the options are complete and any other
  // text is the error to print. --list-codecs needs no plug-in, so it lifts the requirement.
  return o.plugin.empty() && !o.listCodecs ? "render needs a plug-in path" : "";
}
// Takes a pointer because it also completes the options: sizes is empty until this has run if no
// --size was given. It therefore has to be called before the options are used, not just to look
// for errors.
std::string CheckBench(BenchOptions* o) {
  if (o->plugin.empty()) return "bench needs a plug-in path";
  if (o->sizes.empty()) o->sizes = {{1280, 720}, {1920, 1080}, {3840, 2160}};
  return "";
}
std::string CheckCompare(const CompareOptions& o) {
  return o.a.empty() || o.b.empty() ? "compare needs two PNG files" : "";
}
// The order counts: --list works without a plug-in, so it is answered first. A childGroup of 0
// means a normal run, which is why --child-group accepts numbers from 1 only.
std::string CheckValidate(const ValidateOptions& o) {
  if (o.list) return "";
  if (o.plugin.empty()) return "validate needs a plug-in path";
  return o.childGroup != 0 && o.journal.empty() ? "--child-group needs --journal" : "";
}

// The same command line on every system: no "/option" on Windows, where "/dir/clip.mp4" (under
// wine, for example) is a path.
void Configure(CLI::App* app) {
  // A subcommand copies these settings from its parent when it is created, and an option takes its
  // defaults when it is added. Configure must therefore run before the first add_subcommand or
  // add_option; called later, it would miss those already there.
  app->allow_windows_style_options(false);
  app->option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app->get_formatter()->column_width(34);
}

// Parses one subcommand's arguments on their own (the unit tests' entry).
bool ParseAlone(const std::vector<std::string>& args, const std::string& name,
                const std::function<void(CLI::App*)>& add,
                const std::function<std::string()>& check, std::string* error) {
  CLI::App app("", name);
  Configure(&app);
  add(&app);
  // CLI11's parse from a vector takes words off the back, so it wants them in reverse: {"--fps",
  // "25", "a.so"} is passed as {"a.so", "25", "--fps"}. The program's name is not part of the
  // list.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    *error = e.what();
    // A request for --help ends here too, since CLI11 signals it with an exception derived from
    // ParseError. This entry treats it as a failed parse and prints nothing.
    return false;
  }
  *error = check();
  // The check's result replaces whatever *error held before, so a successful parse leaves it
  // empty.
  return error->empty();
}

// The per-plug-in options of each command that takes a chain.
const std::set<std::string>& StepOptions(const std::string& command) {
  // The sets are static because the function returns a reference. A command not named here, such
  // as info, gets the empty set: its chain steps have no options of their own.
  static const std::set<std::string> render = {"--param", "--param-at", "--automation"};
  static const std::set<std::string> bench = {"--param"};
  static const std::set<std::string> none;
  return command == "render" ? render : command == "bench" ? bench : none;
}

// A command's arguments with the chain taken off into *steps.
bool TakeChain(const std::string& command, std::vector<std::string>* args,
               std::vector<ChainStep>* steps, std::string* error) {
  // SplitChain writes the remaining words into a separate list, and *args is replaced only after
  // it has succeeded.
  std::vector<std::string> rest;
  if (!SplitChain(*args, StepOptions(command), &rest, steps, error)) return false;
  *args = rest;
  return true;
}

// "unknown option --sise; did you mean --size?" for the first option of `args` that `app`
// does not have; empty when it has them all.
std::string UnknownOption(const CLI::App& app, const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    // Looks only at words that start with "--", so plain values, short options and a bare "--" are
    // passed over. This is a search for a better message after a parse has already failed, not a
    // second parse: a value that itself starts with "--" would be taken for an option.
    if (a.rfind("--", 0) != 0 || a == "--") continue;
    // Cuts off an attached value, so "--sise=640x360" is looked up as "--sise".
    const std::string name = a.substr(0, a.find('='));
    if (app.get_option_no_throw(name) != nullptr || name == "--help") continue;
    std::vector<std::string> names;
    for (const CLI::Option* o : app.get_options()) {
      // CLI11 returns long names without their dashes. That is why the two dashes are also cut
      // from the misspelt name before comparing, and put back in front of the hint.
      for (const std::string& n : o->get_lnames()) names.push_back(n);
    }
    std::string message = "unknown option " + name;
    const std::string hint = SuggestWord(name.substr(2), names);
    if (!hint.empty()) message += "; did you mean --" + hint + "?";
    return message;
  }
  return "";
}

// Leaves exactly one newline at the end, whatever number of blank lines the formatter added; an
// empty text becomes a single newline.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text + "\n";
}

}  // namespace

// Splits at the first x or X and needs a whole number of at least 1 on both sides. "1280x720"
// gives 1280 and 720; "1280x" fails on the empty second part, and "640x360x2" fails because
// "360x2" is not a number. *size keeps its old value on failure.
bool ParseSize(const std::string& text, Size* size) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos) return false;
  int w = 0, h = 0;
  if (!ToInt(text.substr(0, x), 1, &w) || !ToInt(text.substr(x + 1), 1, &h)) return false;
  if (w > kMaxSizeSide || h > kMaxSizeSide) return false;
  *size = {w, h};
  return true;
}

// args holds what follows the command's name; the name itself would be taken for the plug-in's
// path. The chain goes straight into o->then, so that may be filled even when the rest fails to
// parse and false is returned.
bool ParseRenderOptions(const std::vector<std::string>& args, RenderOptions* o,
                        std::string* error) {
  std::vector<std::string> rest = args;
  if (!TakeChain("render", &rest, &o->then, error)) return false;
  return ParseAlone(
      rest, "render", [o](CLI::App* app) { AddRenderOptions(app, o); },
      [o] { return CheckRender(*o); }, error);
}

bool ParseBenchOptions(const std::vector<std::string>& args, BenchOptions* o, std::string* error) {
  std::vector<std::string> rest = args;
  if (!TakeChain("bench", &rest, &o->then, error)) return false;
  return ParseAlone(
      rest, "bench", [o](CLI::App* app) { AddBenchOptions(app, o); }, [o] { return CheckBench(o); },
      error);
}

// This command takes no chain, so the arguments go to CLI11 as they are and --then is an unknown
// option here.
bool ParseCompareOptions(const std::vector<std::string>& args, CompareOptions* o,
                         std::string* error) {
  return ParseAlone(
      args, "compare", [o](CLI::App* app) { AddCompareOptions(app, o); },
      [o] { return CheckCompare(*o); }, error);
}

bool ParseValidateOptions(const std::vector<std::string>& args, ValidateOptions* o,
                          std::string* error) {
  return ParseAlone(
      args, "validate", [o](CLI::App* app) { AddValidateOptions(app, o); },
      [o] { return CheckValidate(*o); }, error);
}

std::string VersionText() { return std::string("zulhost ") + ZUL_VERSION_STRING; }

// args starts with the command, without the program's name. The result either names a command
// whose options are filled in, or carries a text to print with command left at or put back to
// none; usage errors give exit code 2. The callbacks write into the local c, so the app must not
// be used after c has been returned.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine c;
  CLI::App app("zulhost " ZUL_VERSION_STRING ": a headless FFGL 2 host", "zulhost");
  Configure(&app);
  app.set_version_flag("--version", VersionText(), "prints the version and exits");
  // Exactly one command is allowed. This is also what lets "help render" work: with help chosen,
  // no second command can open, so "render" becomes help's COMMAND argument.
  app.require_subcommand(1);
  app.footer("Each command prints its own options with --help (zulhost render --help).");

  CLI::App* info = app.add_subcommand("info", "identity and parameter table of an FFGL 2 plug-in");
  info->add_option("PLUGIN", c.infoPlugin, "the FFGL 2 plug-in (.dll or .so)")->type_name("PATH");
  AddThen(info, "also this plug-in, the next of a chain; repeatable");
  AddFlag(info, "--json", "prints the same as one JSON object (an array of them for a chain)",
          [&c] { c.infoJson = true; });
  CLI::App* render =
      app.add_subcommand("render", "renders frames through a plug-in with a deterministic clock");
  AddRenderOptions(render, &c.render);
  CLI::App* bench = app.add_subcommand(
      "bench", "times a plug-in against a pass-through baseline at several sizes");
  AddBenchOptions(bench, &c.bench);
  CLI::App* compare =
      app.add_subcommand("compare", "compares two pictures within a tolerance");
  AddCompareOptions(compare, &c.compare);
  CLI::App* thumbnail =
      app.add_subcommand("thumbnail", "writes a plug-in's thumbnail (GET_THUMBNAIL) as a PNG");
  thumbnail->add_option("PLUGIN", c.thumbnailPlugin, "the FFGL 2 plug-in")->type_name("PATH");
  thumbnail->add_option("OUTPUT", c.thumbnailOutput, "the PNG to write")->type_name("FILE.png");
  CLI::App* validate = app.add_subcommand(
      "validate", "runs a plug-in through host behaviours, each group in a process of its own");
  AddValidateOptions(validate, &c.validate);
  CLI::App* help = app.add_subcommand("help", "this help, or a command's: zulhost help render");
  std::string helpTopic;
  help->add_option("COMMAND", helpTopic, "the command to explain")->type_name("");

  // The overview, also when a subcommand (help) is selected.
  const auto overview = [&app] {
    // Asks the formatter directly, because app.help() would describe the selected subcommand
    // instead of the whole program.
    return Trimmed(app.get_formatter()->make_help(&app, "zulhost", CLI::AppFormatMode::Normal));
  };
  // Has to come first: the code below reads args[0] and starts a range at args.begin() + 1,
  // neither of which exists in an empty list.
  if (args.empty()) {
    c.exitCode = 2;
    c.text = overview();
    return c;
  }
  // A chain's plug-ins and their own options are taken off before CLI11 sees the rest.
  std::vector<std::string> commandArgs(args.begin() + 1, args.end());
  std::vector<ChainStep> steps;
  std::string chainError;
  // The chain is looked for only when the command is the very first word. For the other commands
  // --then stays in the list and CLI11 rejects it.
  const bool chains = args[0] == "render" || args[0] == "bench" || args[0] == "info";
  if (chains && !TakeChain(args[0], &commandArgs, &steps, &chainError)) {
    c.exitCode = 2;
    c.text = "zulhost " + args[0] + ": " + chainError + "\nRun 'zulhost " + args[0] +
             " --help' for the options.\n";
    return c;
  }
  if (args[0] == "render") c.render.then = steps;
  if (args[0] == "bench") c.bench.then = steps;
  // Filled for render and bench as well, though only info needs it; the list is empty when there
  // is no chain.
  for (const ChainStep& s : steps) c.infoThen.push_back(s.plugin);
  // The name was left out for SplitChain, which expects a command's arguments only, and goes back
  // in front so that CLI11 can choose the subcommand.
  commandArgs.insert(commandArgs.begin(), args[0]);
  std::vector<std::string> reversed(commandArgs.rbegin(), commandArgs.rend());
  try {
    // The version and help requests are also ParseErrors in CLI11, so their handlers must stay
    // ahead of the general one, or asking for help would be reported as a usage error. Neither
    // touches exitCode or command, which keep their initial values.
    app.parse(reversed);
  } catch (const CLI::CallForVersion& e) {
    c.text = Trimmed(e.what());
    return c;
  } catch (const CLI::CallForHelp&) {
    c.text = Trimmed(app.help());  // the selected command's help when there is one
    return c;
  } catch (const CLI::ParseError& e) {
    const auto chosen = app.get_subcommands();
    const std::string where = chosen.empty() ? "zulhost" : "zulhost " + chosen[0]->get_name();
    // No subcommand was recognised and the first word is not an option, so it must be a mistyped
    // command: "rendr" leads to "unknown command rendr". For something like "--sise" in first
    // place CLI11's own message is kept.
    const bool unknownCommand = chosen.empty() && args[0].rfind('-', 0) != 0;
    std::string message = e.what();
    if (unknownCommand) {
      std::vector<std::string> names;
      // With a filter argument, even an empty one, get_subcommands lists all the registered
      // commands; without one, as above, it lists those found in the parse.
      for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
      message = "unknown command " + args[0];
      const std::string hint = SuggestWord(args[0], names);
      if (!hint.empty()) message += "; did you mean " + hint + "?";
    } else if (!chosen.empty()) {
      // Searches the arguments after the command's name, with the chain already taken off. An
      // unknown option found here takes the place of any other message; otherwise the text stands,
      // such as the one Bad composed.
      const std::string unknown = UnknownOption(
          *chosen[0], std::vector<std::string>(commandArgs.begin() + 1, commandArgs.end()));
      if (!unknown.empty()) message = unknown;
    }
    c.exitCode = 2;
    c.text = where + ": " + message + "\nRun '" + where + " --help' for the options.\n";
    return c;
  }

  std::string error;
  if (help->parsed()) {
    if (helpTopic.empty()) {
      c.text = overview();
      return c;
    }
    for (CLI::App* sub : {info, render, bench, compare, thumbnail, validate}) {
      if (sub->get_name() == helpTopic) {
        // The argument is put in front of the command's name in the usage line, so it reads
        // "zulhost render" as the user would type it. Returning here leaves command unset, so
        // nothing is run after the text.
        c.text = Trimmed(sub->help("zulhost"));
        return c;
      }
    }
    error = "help: no command named " + helpTopic;
    std::vector<std::string> names;
    for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
    const std::string hint = SuggestWord(helpTopic, names);
    if (!hint.empty()) error += "; did you mean " + hint + "?";
  } else if (info->parsed()) {
    c.command = CommandLine::Command::kInfo;
    if (c.infoPlugin.empty()) error = "info needs exactly one plug-in path";
  } else if (render->parsed()) {
    c.command = CommandLine::Command::kRender;
    // ParseAlone is given the same check, so both entries agree on what is complete. A new
    // requirement belongs in the Check function, not in this branch.
    error = CheckRender(c.render);
  } else if (bench->parsed()) {
    c.command = CommandLine::Command::kBench;
    error = CheckBench(&c.bench);
  } else if (thumbnail->parsed()) {
    c.command = CommandLine::Command::kThumbnail;
    if (c.thumbnailPlugin.empty() || c.thumbnailOutput.empty()) {
      error = "thumbnail needs a plug-in path and a PNG to write";
    }
  } else if (compare->parsed()) {
    c.command = CommandLine::Command::kCompare;
    error = CheckCompare(c.compare);
  } else if (validate->parsed()) {
    c.command = CommandLine::Command::kValidate;
    error = CheckValidate(c.validate);
  }
  if (!error.empty()) {
    const std::string where = app.get_subcommands().empty()
                                  ? "zulhost"
                                  : "zulhost " + app.get_subcommands()[0]->get_name();
    // The branch above has already set the command before its check ran, so it is taken back here;
    // otherwise a caller that looks at command would run it with incomplete options.
    c.command = CommandLine::Command::kNone;
    c.exitCode = 2;
    c.text = "zulhost: " + error + "\nRun '" + where + " --help' for the options.\n";
  }
  return c;
}

}  // namespace zulhost
