#include "tools/host/options.h"

#include <gtest/gtest.h>

#include <functional>

namespace zulhost {
namespace {

struct RenderCase {
  const char* what;
  std::vector<std::string> args;
  bool ok;
  std::function<void(const RenderOptions&)> check;
};

TEST(RenderOptions, ParsesOrRejects) {
  const RenderCase cases[] = {
      {"defaults",
       {"p.so"},
       true,
       [](const RenderOptions& o) {
         EXPECT_EQ(o.size.width, 640);
         EXPECT_EQ(o.size.height, 360);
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
         EXPECT_EQ(o.plugin, "p.so");
         EXPECT_EQ(o.size.width, 320);
         EXPECT_EQ(o.size.height, 200);
         EXPECT_TRUE(o.sizeGiven);
         EXPECT_EQ(o.frames, 7);
         EXPECT_DOUBLE_EQ(o.fps, 25.0);
         EXPECT_DOUBLE_EQ(o.startTime, -1.5);
         EXPECT_TRUE(o.strict);
         EXPECT_TRUE(o.padded);
       }},
      {"params keep order, spaces and later '='",
       {"p.so", "--param", "Blob Source=Bright", "--param=Expr=a=b", "--param", "Mix="},
       true,
       [](const RenderOptions& o) {
         ASSERT_EQ(o.params.size(), 3u);
         EXPECT_EQ(o.params[0], ParamSetting("Blob Source", "Bright"));
         EXPECT_EQ(o.params[1], ParamSetting("Expr", "a=b"));
         EXPECT_EQ(o.params[2], ParamSetting("Mix", ""));
       }},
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
      {"unknown option", {"p.so", "--colour", "red"}, false, nullptr},
  };
  for (const RenderCase& c : cases) {
    SCOPED_TRACE(c.what);
    RenderOptions o;
    std::string error;
    EXPECT_EQ(ParseRenderOptions(c.args, &o, &error), c.ok) << error;
    if (c.ok && c.check) c.check(o);
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(BenchOptions, NeedsBaselineAndDefaultsToThreeSizes) {
  BenchOptions o;
  std::string error;
  EXPECT_FALSE(ParseBenchOptions({"p.so"}, &o, &error));

  BenchOptions d;
  ASSERT_TRUE(ParseBenchOptions({"p.so", "--baseline", "b.so"}, &d, &error)) << error;
  ASSERT_EQ(d.sizes.size(), 3u);
  EXPECT_EQ(d.sizes[2].width, 3840);
  EXPECT_EQ(d.sizes[2].height, 2160);

  BenchOptions s;
  ASSERT_TRUE(ParseBenchOptions(
      {"p.so", "--baseline=b.so", "--size", "64x32", "--size", "16X16", "--warmup", "0"}, &s,
      &error))
      << error;
  ASSERT_EQ(s.sizes.size(), 2u);  // given sizes replace the defaults
  EXPECT_EQ(s.sizes[1].width, 16);
  EXPECT_EQ(s.warmup, 0);
}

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
  EXPECT_FALSE(ParseCompareOptions({"a.png", "b.png", "--max-fraction", "2"}, &o, &error));
}

}  // namespace
}  // namespace zulhost
