/*
 * Checks how zulhost's command line is parsed; paths such as p.so and a.png are only text here, so
 * nothing is loaded or opened. The first tests call the parser of one subcommand directly, with
 * the arguments after its name, and look at the options struct and the error text it fills. The
 * CommandLine tests hand over the whole line and look at the command chosen, the printed text and
 * the exit code. Tables hold one command line per row, and a loop traces the row so that a failure
 * names it.
 */
#include "tools/host/options.h"

#include <gtest/gtest.h>

#include <functional>

#include "zul_version.h"

namespace zulhost {
namespace {

// One row of the render table: args leave out the word "render", ok is the result expected from
// the parser, and check looks at the parsed options. Rejected rows carry nullptr for check, since
// the test asks nothing of the options after a failure.
struct RenderCase {
  const char* what;
  std::vector<std::string> args;
  bool ok;
  std::function<void(const RenderOptions&)> check;
};

// Accepted rows compare the fields they set; rejected rows must return false and also leave an
// error text.
TEST(RenderOptions, ParsesOrRejects) {
  const RenderCase cases[] = {
      {"defaults",
       {"p.so"},
       true,
       [](const RenderOptions& o) {
         EXPECT_EQ(o.size.width, 640);
         EXPECT_EQ(o.size.height, 360);
         // sizeGiven tells the default 640x360 apart from the same size typed by the user, which
         // the numbers alone could not.
         EXPECT_FALSE(o.sizeGiven);
         EXPECT_EQ(o.frames, -1);
         EXPECT_EQ(o.input, "demo");
         EXPECT_FALSE(o.strict);
       }},
      {"inline and separate values",
       {"--size=320x200", "p.so", "--frames", "7", "--fps=25", "--start-time", "-1.5", "--strict",
        "--padded"},
       true,
       [](const RenderOptions& o) {
         // The path follows --size=320x200 in this row, so the plug-in is found as the argument
         // that is neither an option nor an option's value, not by its position.
         EXPECT_EQ(o.plugin, "p.so");
         EXPECT_EQ(o.size.width, 320);
         EXPECT_EQ(o.size.height, 200);
         EXPECT_TRUE(o.sizeGiven);
         EXPECT_EQ(o.frames, 7);
         EXPECT_DOUBLE_EQ(o.fps, 25.0);
         // The value "-1.5" begins with a hyphen like an option; after --start-time it must still
         // be read as that option's value.
         EXPECT_DOUBLE_EQ(o.startTime, -1.5);
         EXPECT_TRUE(o.strict);
         EXPECT_TRUE(o.padded);
       }},
      {"params keep order, spaces and later '='",
       {"p.so", "--param", "Blob Source=Bright", "--param=Expr=a=b", "--param", "Mix="},
       true,
       [](const RenderOptions& o) {
         // ASSERT leaves this lambda when the count is wrong, which keeps the indexing below
         // inside the vector.
         ASSERT_EQ(o.params.size(), 3u);
         EXPECT_EQ(o.params[0], ParamSetting("Blob Source", "Bright"));
         // Only the first '=' splits, so "Expr=a=b" gives the name Expr and the value "a=b".
         EXPECT_EQ(o.params[1], ParamSetting("Expr", "a=b"));
         // An empty value is allowed ("Mix="), while an empty name ("=1") is rejected further
         // down.
         EXPECT_EQ(o.params[2], ParamSetting("Mix", ""));
       }},
      {"a mixer's second input, frames before any time, changes over time",
       {"p.so", "--input2", "b.png", "--thumbnail-frames", "2", "--param-at", "2.5:Rings=8",
        "--param-at", "2..4:Mix=0..1", "--automation", "m.txt", "--verbose"},
       true,
       [](const RenderOptions& o) {
         EXPECT_EQ(o.input2, "b.png");
         EXPECT_EQ(o.thumbnailFrames, 2);
         // The changes stay whole strings in the order given. Their form is still checked while
         // parsing: "Rings=8" without a time is rejected below.
         EXPECT_EQ(o.paramAt, (std::vector<std::string>{"2.5:Rings=8", "2..4:Mix=0..1"}));
         EXPECT_EQ(o.automation, "m.txt");
         EXPECT_TRUE(o.verbose);
       }},
      {"second input by default",
       {"p.so"},
       true,
       [](const RenderOptions& o) { EXPECT_EQ(o.input2, "busy"); }},
      {"three frames before any time", {"p.so", "--thumbnail-frames", "3"}, false, nullptr},
      {"a change without a time", {"p.so", "--param-at", "Rings=8"}, false, nullptr},
      {"no plug-in", {"--frames", "3"}, false, nullptr},
      {"two plug-ins", {"a.so", "b.so"}, false, nullptr},
      {"missing value", {"p.so", "--frames"}, false, nullptr},
      {"zero frames", {"p.so", "--frames", "0"}, false, nullptr},
      {"frames not a number", {"p.so", "--frames", "3x"}, false, nullptr},
      {"size without height", {"p.so", "--size", "640x"}, false, nullptr},
      {"size zero", {"p.so", "--size", "0x10"}, false, nullptr},
      {"size too large", {"p.so", "--size", "20000x10"}, false, nullptr},
      {"negative fps", {"p.so", "--fps", "-30"}, false, nullptr},
      {"param without '='", {"p.so", "--param", "Mix"}, false, nullptr},
      {"param without name", {"p.so", "--param", "=1"}, false, nullptr},
      {"flag with a value", {"p.so", "--strict=yes"}, false, nullptr},
      {"negative value and a param before the plug-in",
       {"--param", "Hue=0.1", "p.so", "--start-time", "-2", "--no-progress"},
       true,
       [](const RenderOptions& o) {
         EXPECT_EQ(o.plugin, "p.so");
         ASSERT_EQ(o.params.size(), 1u);
         EXPECT_DOUBLE_EQ(o.startTime, -2.0);
         EXPECT_FALSE(o.progress);
       }},
      {"last of a repeated option counts",
       {"p.so", "--frames", "3", "--frames=9"},
       true,
       [](const RenderOptions& o) { EXPECT_EQ(o.frames, 9); }},
      {"unknown option", {"p.so", "--colour", "red"}, false, nullptr},
      {"media options",
       {"p.so", "--fit", "cover", "--codec", "hap-alpha", "--no-audio", "--progress", "lines"},
       true,
       [](const RenderOptions& o) {
         EXPECT_EQ(o.fit, FitMode::kCover);
         EXPECT_EQ(o.codec, "hap-alpha");
         EXPECT_FALSE(o.audio);
         EXPECT_EQ(o.progressMode, ProgressMode::kLines);
         // Choosing a progress mode leaves progress on; --no-progress is what turns it off.
         EXPECT_TRUE(o.progress);
         EXPECT_FALSE(o.fpsGiven);
       }},
      {"media defaults, and --fps given",
       {"p.so", "--fps", "29.97"},
       true,
       [](const RenderOptions& o) {
         EXPECT_EQ(o.fit, FitMode::kContain);
         EXPECT_TRUE(o.audio);
         EXPECT_EQ(o.progressMode, ProgressMode::kAuto);
         // Any --fps sets fpsGiven, so a render can tell a chosen rate from the default of 30,
         // which otherwise gives way to the input's own rate.
         EXPECT_TRUE(o.fpsGiven);
       }},
      {"--no-progress is --progress none",
       {"p.so", "--no-progress"},
       true,
       [](const RenderOptions& o) { EXPECT_EQ(o.progressMode, ProgressMode::kNone); }},
      {"--list-codecs needs no plug-in",
       {"--list-codecs"},
       true,
       [](const RenderOptions& o) { EXPECT_TRUE(o.listCodecs); }},
      {"unknown fit", {"p.so", "--fit", "fill"}, false, nullptr},
      {"unknown progress", {"p.so", "--progress", "dots"}, false, nullptr},
  };
  for (const RenderCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row gets fresh options and a fresh error, so a value or message from one row cannot
    // satisfy the next.
    RenderOptions o;
    std::string error;
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
    EXPECT_EQ(ParseRenderOptions(c.args, &o, &error), c.ok) << error;
    // Calling an empty std::function throws std::bad_function_call, hence the test of c.check.
    if (c.ok && c.check) c.check(o);
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
    }
  }
}

// Covers the plug-in being required, the empty baseline, and sizes given or left out.
TEST(BenchOptions, BaselineBuiltInByDefaultAndThreeSizes) {
  BenchOptions o;
  std::string error;
  EXPECT_FALSE(ParseBenchOptions({}, &o, &error));
  ASSERT_TRUE(ParseBenchOptions({"p.so"}, &o, &error)) << error;
  EXPECT_EQ(o.baseline, "") << "the pass-through built into zulhost";

  BenchOptions d;
  ASSERT_TRUE(ParseBenchOptions({"p.so", "--baseline", "b.so"}, &d, &error)) << error;
  // BenchOptions starts with no sizes; the parser fills in the three defaults when no --size is
  // given.
  ASSERT_EQ(d.sizes.size(), 3u);
  EXPECT_EQ(d.sizes[2].width, 3840);
  EXPECT_EQ(d.sizes[2].height, 2160);

  BenchOptions s;
  ASSERT_TRUE(ParseBenchOptions(
      {"p.so", "--baseline=b.so", "--size", "64x32", "--size", "16X16", "--warmup", "0"}, &s,
      &error))
      << error;
  ASSERT_EQ(s.sizes.size(), 2u);  // given sizes replace the defaults
  // "16X16" shows that a capital X separates the sides too.
  EXPECT_EQ(s.sizes[1].width, 16);
  // Zero warm-up frames are valid, unlike zero frames of a render.
  EXPECT_EQ(s.warmup, 0);
}

// "discs:16" keeps the scene at kDemo and sets discs, while the named scenes leave discs at -1.
// The rejected rows mark the edges: 17 is one disc too many, "bus" is only the start of a name,
// and "busy" takes no count. Their last two columns are fillers, since the loop moves on before
// reading them.
TEST(BenchOptions, SceneIsDemoBusySwingOrDiscs) {
  const struct {
    const char* scene;
    bool ok;
    Scene which;
    int discs;
  } cases[] = {{"demo", true, Scene::kDemo, -1},     {"busy", true, Scene::kBusy, -1},
               {"swing", true, Scene::kSwing, -1},   {"discs:16", true, Scene::kDemo, 16},
               {"discs:17", false, Scene::kDemo, 0}, {"bus", false, Scene::kDemo, 0},
               {"busy:2", false, Scene::kDemo, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scene);
    BenchOptions o;
    std::string error;
    ASSERT_EQ(ParseBenchOptions({"p.so", "--baseline", "b.so", "--scene", c.scene}, &o, &error),
              c.ok)
        << error;
    if (!c.ok) continue;
    EXPECT_EQ(o.scene, c.which);
    EXPECT_EQ(o.discs, c.discs);
  }
  // The last --scene counts: busy then demo is the demo.
  BenchOptions o;
  std::string error;
  ASSERT_TRUE(ParseBenchOptions(
      {"p.so", "--baseline", "b.so", "--scene", "busy", "--scene", "demo"}, &o, &error));
  EXPECT_EQ(o.scene, Scene::kDemo);
}

// One path and three paths are both refused. The two files are told apart by their order, and
// options may stand between them.
TEST(CompareOptions, NeedsExactlyTwoFiles) {
  CompareOptions o;
  std::string error;
  EXPECT_FALSE(ParseCompareOptions({"a.png"}, &o, &error));
  EXPECT_FALSE(ParseCompareOptions({"a.png", "b.png", "c.png"}, &o, &error));
  CompareOptions ok;
  ASSERT_TRUE(ParseCompareOptions({"a.png", "--tolerance", "2", "b.png"}, &ok, &error)) << error;
  EXPECT_EQ(ok.a, "a.png");
  EXPECT_EQ(ok.b, "b.png");
  EXPECT_EQ(ok.tolerance, 2);
  // The value is a fraction of the pixels, so 2 would mean more than all of them.
  EXPECT_FALSE(ParseCompareOptions({"a.png", "b.png", "--max-fraction", "2"}, &o, &error));
}

TEST(RenderOptions, ErrorNamesTheOptionAndTheValue) {
  RenderOptions o;
  std::string error;
  ASSERT_FALSE(ParseRenderOptions({"p.so", "--frames", "0"}, &o, &error));
  EXPECT_NE(error.find("--frames"), std::string::npos) << error;
  // The quotes are part of the text searched for, so a 0 elsewhere in the message does not pass
  // for the value.
  EXPECT_NE(error.find("\"0\""), std::string::npos) << error;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Help, version and usage errors: what is printed where, and the exit code.
TEST(CommandLine, HelpVersionAndErrors) {
  // One command line that ends in a printed text rather than in a command to run.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> shows;  // parts of the printed text
  };
  // Help wins even after valid options, as in "render p.so --frames 3 -h". The misspelt rows cover
  // different slips: "rendr" lacks a letter, "valdiate" swaps two neighbours and "--sise" has a
  // wrong one. "paint" is near no command, so only the word itself is looked for.
  const Case cases[] = {
      {{}, 2, {"render", "bench", "compare", "info"}},
      {{"--help"}, 0, {"render", "bench", "compare", "info", "--version"}},
      {{"-h"}, 0, {"render", "bench"}},
      {{"help"}, 0, {"render", "bench"}},
      {{"render", "--help"}, 0, {"--frames", "--param", "--strict", "PLUGIN"}},
      {{"render", "p.so", "--frames", "3", "-h"}, 0, {"--frames", "--contact-sheet"}},
      {{"help", "render"}, 0, {"--frames", "--contact-sheet"}},
      {{"bench", "--help"}, 0, {"--baseline", "--scene", "--pass-times"}},
      {{"compare", "--help"}, 0, {"--tolerance", "--max-fraction"}},
      {{"info", "--help"}, 0, {"PLUGIN"}},
      {{"--version"}, 0, {"zulhost " ZUL_VERSION_STRING}},
      {{"render"}, 2, {"render needs a plug-in path", "zulhost render --help"}},
      {{"render", "p.so", "--colour", "red"}, 2, {"--colour"}},
      {{"render", "p.so", "--frames", "0"}, 2, {"--frames", "\"0\""}},
      {{"bench"}, 2, {"bench needs a plug-in path"}},
      {{"rendr", "p.so"}, 2, {"unknown command rendr; did you mean render?"}},
      {{"valdiate", "p.so"}, 2, {"did you mean validate?"}},
      {{"render", "p.so", "--sise", "64x36"}, 2, {"unknown option --sise; did you mean --size?"}},
      {{"render", "p.so", "--contact-shet=a.png"}, 2, {"did you mean --contact-sheet?"}},
      {{"bench", "p.so", "--basline", "b.so"}, 2, {"did you mean --baseline?"}},
      {{"render", "p.so", "--size", "20000x100"}, 2, {"at most 16384 pixels a side"}},
      {{"render", "p.so", "--then"}, 2, {"--then needs the path of the next plug-in"}},
      {{"render", "p.so", "--then", "--strict"}, 2, {"--then needs the path"}},
      {{"info"}, 2, {"info needs exactly one plug-in path"}},
      {{"info", "a.so", "b.so"}, 2, {"b.so"}},
      {{"thumbnail", "a.so"}, 2, {"thumbnail needs a plug-in path and a PNG to write"}},
      {{"render", "--help"}, 0, {"#2", "--param-at", "--input2", "--automation"}},
      {{"render", "p.so", "--param-at", "x:Mix=1"}, 2, {"\"x\" is not a time in seconds"}},
      {{"paint"}, 2, {"paint"}},
      {{"help", "paint"}, 2, {"paint"}},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    SCOPED_TRACE("zulhost " + joined);
    const CommandLine line = ParseCommandLine(c.args);
    // Help, version and usage errors all give kNone; only the exit code, 0 or 2, separates them.
    EXPECT_EQ(line.command, CommandLine::Command::kNone);
    EXPECT_EQ(line.exitCode, c.exitCode);
    for (const std::string& part : c.shows) EXPECT_TRUE(Contains(line.text, part)) << line.text;
  }
}

// Each subcommand must set its own Command value and fill the member that belongs to it.
TEST(CommandLine, RunsTheChosenCommand) {
  const CommandLine info = ParseCommandLine({"info", "p.so"});
  EXPECT_EQ(info.command, CommandLine::Command::kInfo);
  EXPECT_EQ(info.infoPlugin, "p.so");

  const CommandLine render = ParseCommandLine(
      {"render", "p.so", "--input", "demo", "--param", "Render Scale=50%", "--strict"});
  // On a failure the message shows render.text, which then holds the usage error.
  ASSERT_EQ(render.command, CommandLine::Command::kRender) << render.text;
  EXPECT_EQ(render.render.plugin, "p.so");
  ASSERT_EQ(render.render.params.size(), 1u);
  // The name keeps its space and "50%" stays text, because parsing knows no plug-in's parameters.
  EXPECT_EQ(render.render.params[0], ParamSetting("Render Scale", "50%"));
  EXPECT_TRUE(render.render.strict);

  const CommandLine bench = ParseCommandLine({"bench", "p.so", "--baseline", "b.so"});
  ASSERT_EQ(bench.command, CommandLine::Command::kBench) << bench.text;
  EXPECT_EQ(bench.bench.sizes.size(), 3u);

  const CommandLine thumbnail = ParseCommandLine({"thumbnail", "p.so", "out/t.png"});
  ASSERT_EQ(thumbnail.command, CommandLine::Command::kThumbnail) << thumbnail.text;
  EXPECT_EQ(thumbnail.thumbnailPlugin, "p.so");
  EXPECT_EQ(thumbnail.thumbnailOutput, "out/t.png");

  const CommandLine compare = ParseCommandLine({"compare", "a.png", "b.png", "--straight"});
  ASSERT_EQ(compare.command, CommandLine::Command::kCompare) << compare.text;
  // --straight turns off premultiplied, which is true by default.
  EXPECT_FALSE(compare.compare.premultiplied);
}

// The host's pacing and bench's switch schedule.
TEST(PacingOptions, InFlightAndSwitches) {
  RenderOptions r;
  std::string error;
  ASSERT_TRUE(ParseRenderOptions({"p.so"}, &r, &error)) << error;
  EXPECT_EQ(r.inFlight, 2) << "a host's double buffering by default";
  ASSERT_TRUE(ParseRenderOptions({"p.so", "--in-flight", "none"}, &r, &error)) << error;
  // The word "none" is stored as -1, the number FramePacer calls kUnpaced.
  EXPECT_EQ(r.inFlight, -1);
  EXPECT_FALSE(ParseRenderOptions({"p.so", "--in-flight", "17"}, &r, &error));
  EXPECT_NE(error.find("--in-flight"), std::string::npos) << error;

  BenchOptions b;
  ASSERT_TRUE(ParseBenchOptions({"p.so", "--baseline", "b.so", "--switch", "Studio_3D=0.5@20",
                                 "--switch", "Material=Leaf Paper@10", "--in-flight", "2"},
                                &b, &error))
      << error;
  EXPECT_EQ(b.inFlight, 2);
  ASSERT_EQ(b.switches.size(), 2u);
  // "Material=Leaf Paper@10" splits into the value "Leaf Paper" and the frame 10, so spaces in a
  // value survive.
  EXPECT_EQ(b.switches[1].value, "Leaf Paper");
  EXPECT_EQ(b.switches[1].frame, 10);
  EXPECT_FALSE(
      ParseBenchOptions({"p.so", "--baseline", "b.so", "--switch", "Studio_3D=0.5"}, &b, &error));
  // A switch without "@frame" is refused, and the message must show the expected form.
  EXPECT_NE(error.find("Name=value@frame"), std::string::npos) << error;
}

}  // namespace
}  // namespace zulhost
