// zulhost's command line: the options of each subcommand, parsed without touching GL or files.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/host/fit.h"
#include "tools/host/progress.h"
#include "tools/host/scenes.h"
#include "tools/host/switches.h"
#include "tools/host/time_unit.h"
#include "tools/host/validate.h"

namespace zulhost {

struct Size {
  int width = 0;
  int height = 0;
};
// The largest side of a render: the largest texture the GL drivers zulhost meets make.
constexpr int kMaxSizeSide = 16384;
// "1280x720" (also with 'X'); both sides 1..kMaxSizeSide.
bool ParseSize(const std::string& text, Size* size);

using ParamSetting = std::pair<std::string, std::string>;  // name, value text

// A plug-in after the first of a chain (`--then PLUGIN`), with the settings written after it
// up to the next --then: they reach this plug-in only.
struct ChainStep {
  std::string plugin;
  std::vector<ParamSetting> params;
  std::vector<std::string> paramAt;  // as RenderOptions::paramAt
  std::string automation;
};

struct RenderOptions {
  std::string plugin;
  Size size{640, 360};
  bool sizeGiven = false;
  int frames = -1;  // -1: the whole input, or 30 frames of the demo scene / a still picture
  double fps = 30.0;     // the input's own rate unless given (resolved before the render)
  bool fpsGiven = false;
  double bpm = 120.0;
  double startTime = 0.0;
  TimeUnit timeUnit = TimeUnit::kMilliseconds;
  std::vector<ParamSetting> params;
  std::vector<std::string> paramAt;  // "T:Name=value" or "T1..T2:Name=A..B" (automation.h)
  std::string automation;            // a file of such lines
  std::string input = "demo";
  std::string input2 = "busy";  // a mixer's second input (and any input after it)
  bool input2Given = false;
  int thumbnailFrames = 0;      // frames rendered before the first SET_TIME, not written
  bool verbose = false;         // the parameter changes sent and reported, frame by frame
  bool backdrop = false;
  std::string output;
  std::string contactSheet;
  int sheetTiles = 16;
  int sheetColumns = 4;
  int sheetTileWidth = 320;
  bool padded = false;
  bool strict = false;
  bool progress = true;  // false with --no-progress (the same as --progress none)
  ProgressMode progressMode = ProgressMode::kAuto;
  FitMode fit = FitMode::kContain;
  std::string codec;        // empty: the output extension's default (codecs.h)
  bool audio = true;        // a video input's sound goes into a video output
  bool listCodecs = false;  // prints the codecs and exits
  int inFlight = 2;  // frames queued before the host waits (-1: never waits)
  double callTimeout = 20.0;    // seconds a plug-in call may take before the render stops
  std::vector<ChainStep> then;  // the plug-ins after `plugin`, each drawing on the one before
};

struct BenchOptions {
  std::string plugin;
  std::string baseline;     // empty: the pass-through built into zulhost
  std::vector<Size> sizes;  // empty: 1280x720, 1920x1080, 3840x2160
  int frames = 30;
  int warmup = 5;
  TimeUnit timeUnit = TimeUnit::kMilliseconds;
  std::vector<ParamSetting> params;
  bool padded = false;
  bool strict = false;
  int discs = -1;          // -1: the demo scene; 0..16: a still field of that many bright discs
  Scene scene = Scene::kDemo;  // with discs -1: the scene each frame (scenes.h)
  bool passTimes = false;  // FX_PASS_TIMES on; the plug-in's stage means are printed per size
  int inFlight = 0;        // frames queued before the host waits; 0: glFinish after each
  std::vector<ControlSwitch> switches;  // set during the plug-in's run, frames from instantiation
  std::vector<ChainStep> then;          // timed as one chain with `plugin` (their params only)
};

struct CompareOptions {
  std::string a, b;
  int tolerance = 3;           // per-channel difference allowed everywhere...
  double maxFraction = 0.001;  // ...except on this fraction of the pixels
  bool premultiplied = true;   // compare as premultiplied (PNG files hold straight alpha)
};

// Each takes the arguments after the subcommand name. Errors name the option and the value.
bool ParseRenderOptions(const std::vector<std::string>& args, RenderOptions* options,
                        std::string* error);
bool ParseBenchOptions(const std::vector<std::string>& args, BenchOptions* options,
                       std::string* error);
bool ParseCompareOptions(const std::vector<std::string>& args, CompareOptions* options,
                         std::string* error);
bool ParseValidateOptions(const std::vector<std::string>& args, ValidateOptions* options,
                          std::string* error);

// A whole command line (the arguments after the program name): the subcommand to run with its
// options, or a text to print and an exit code instead (help, version or a usage error).
struct CommandLine {
  enum class Command { kNone, kInfo, kRender, kBench, kCompare, kThumbnail, kValidate };
  Command command = Command::kNone;
  std::string infoPlugin;
  std::vector<std::string> infoThen;  // info of a chain: the plug-ins after the first
  bool infoJson = false;
  std::string thumbnailPlugin, thumbnailOutput;
  RenderOptions render;
  BenchOptions bench;
  CompareOptions compare;
  ValidateOptions validate;
  // With kNone: 0 after --help, help or --version (print `text` on standard output), 2 after a
  // usage error or an empty command line (print `text` on standard error).
  int exitCode = 0;
  std::string text;
};
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// "zulhost 1.0": the project version, which the plug-ins built with it report too.
std::string VersionText();

}  // namespace zulhost
