// A chain on the command line: what follows a --then belongs to that plug-in when it is one of
// its own options, and to the command otherwise.
#include "tools/host/chain_options.h"

#include <gtest/gtest.h>

#include "tools/host/options.h"

namespace zulhost {
namespace {

// Both spellings, "--opt value" and "--opt=value", are mixed in one line. The name Mix is set to 1
// for a.so and to 0 for b.so, so settings that leaked from one plug-in to the other would show up
// as a wrong value or a wrong count.
TEST(ChainOptions, EachPluginKeepsTheSettingsThatFollowIt) {
  const CommandLine c =
      ParseCommandLine({"render", "a.so", "--param", "Mix=1", "--then", "b.so", "--param", "Mix=0",
                        "--frames", "4", "--param-at=2:Rings=3", "--then", "c.so", "--automation",
                        "moves.txt", "--param=Gain=2", "--strict"});
  ASSERT_EQ(c.command, CommandLine::Command::kRender) << c.text;
  const RenderOptions& r = c.render;
  EXPECT_EQ(r.plugin, "a.so");
  ASSERT_EQ(r.params.size(), 1u);
  EXPECT_EQ(r.params[0], ParamSetting("Mix", "1"));
  EXPECT_TRUE(r.paramAt.empty());
  EXPECT_EQ(r.frames, 4) << "an option after a --then that is not the plug-in's is the render's";
  EXPECT_TRUE(r.strict);
  ASSERT_EQ(r.then.size(), 2u);
  EXPECT_EQ(r.then[0].plugin, "b.so");
  ASSERT_EQ(r.then[0].params.size(), 1u);
  EXPECT_EQ(r.then[0].params[0], ParamSetting("Mix", "0"));
  // The step holds the unparsed text, so the whole "2:Rings=3" is compared, not a time, a name and
  // a value.
  EXPECT_EQ(r.then[0].paramAt, std::vector<std::string>{"2:Rings=3"});
  EXPECT_EQ(r.then[1].plugin, "c.so");
  EXPECT_EQ(r.then[1].automation, "moves.txt");
  ASSERT_EQ(r.then[1].params.size(), 1u);
  // Two '=' signs are at work in "--param=Gain=2": the first ends the option's name, the second
  // splits the assignment.
  EXPECT_EQ(r.then[1].params[0], ParamSetting("Gain", "2"));
  EXPECT_TRUE(r.then[1].paramAt.empty());

  // With the path inside the --then argument, the very next argument is already looked at as a
  // step option, and --param must not be taken for the path.
  const CommandLine inline_ = ParseCommandLine({"render", "a.so", "--then=b.so", "--param", "X=1"});
  ASSERT_EQ(inline_.render.then.size(), 1u) << inline_.text;
  EXPECT_EQ(inline_.render.then[0].plugin, "b.so");
  EXPECT_EQ(inline_.render.then[0].params.size(), 1u);
  EXPECT_TRUE(inline_.render.params.empty());
}

// Which options belong to a step depends on the command: SplitChain gets them as a set, so the
// same --param-at that render gives to the plug-in is passed back to bench.
TEST(ChainOptions, BenchAndInfoTakeAChain) {
  const CommandLine b =
      ParseCommandLine({"bench", "a.so", "--then", "b.so", "--param", "X=1", "--size", "64x32"});
  ASSERT_EQ(b.command, CommandLine::Command::kBench) << b.text;
  EXPECT_TRUE(b.bench.params.empty());
  ASSERT_EQ(b.bench.then.size(), 1u);
  EXPECT_EQ(b.bench.then[0].params.size(), 1u);
  ASSERT_EQ(b.bench.sizes.size(), 1u) << "--size after the --then is bench's own";
  // bench has no --param-at: after a --then it stays bench's, which has none.
  EXPECT_EQ(ParseCommandLine({"bench", "a.so", "--then", "b.so", "--param-at", "1:X=1"}).exitCode,
            2);

  const CommandLine i = ParseCommandLine({"info", "a.so", "--then", "b.so", "--json"});
  ASSERT_EQ(i.command, CommandLine::Command::kInfo) << i.text;
  EXPECT_EQ(i.infoPlugin, "a.so");
  // For info, the chained plug-ins are plain paths without settings, and --json after the --then
  // still reaches the command.
  EXPECT_EQ(i.infoThen, std::vector<std::string>{"b.so"});
  EXPECT_TRUE(i.infoJson);

  // The other commands take one plug-in or none: a --then there is an unknown option.
  for (const char* command : {"compare", "validate", "thumbnail"}) {
    const CommandLine other = ParseCommandLine({command, "a.so", "--then", "b.so"});
    EXPECT_EQ(other.exitCode, 2) << command;
    // The exit code alone would also be 2 for some other mistake in the line, so the text must
    // name --then as well.
    EXPECT_NE(other.text.find("--then"), std::string::npos) << other.text;
  }
}

// Each case looks for a piece of the message, not the whole, so the text around it may change.
// "--then" at the end and "--then=" both leave the path empty with no argument to take it from.
// The last case stops at the option's name, because the reason after it comes from
// ParseParamChange.
TEST(ChainOptions, MistakesAfterThen) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"render", "a.so", "--then"}, "--then needs the path of the next plug-in"},
      {{"render", "a.so", "--then="}, "--then needs the path of the next plug-in"},
      {{"render", "a.so", "--then", "b.so", "--param"}, "--then b.so: --param needs a value"},
      {{"render", "a.so", "--then", "b.so", "--param", "Mix"}, "\"Mix\" is not Name=value"},
      {{"render", "a.so", "--then", "b.so", "--param-at", "x:Mix=1"}, "--then b.so: --param-at"},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.exitCode, 2) << c.says;
    EXPECT_NE(line.text.find(c.says), std::string::npos) << line.text;
  }
}

TEST(SuggestWord, NearSlipsOnly) {
  const std::vector<std::string> commands = {"info", "render", "bench", "compare", "validate"};
  // Five letters allow two edits, and "rendr" lacks only one letter.
  EXPECT_EQ(SuggestWord("rendr", commands), "render");
  EXPECT_EQ(SuggestWord("Bench", commands), "bench");
  // A word as long as "rendr" has the same allowance, but no command is that near, so there is no
  // hint at all.
  EXPECT_EQ(SuggestWord("paint", commands), "");
  // One letter allows one edit, while the shortest command here has four letters.
  EXPECT_EQ(SuggestWord("x", commands), "");
}

}  // namespace
}  // namespace zulhost
