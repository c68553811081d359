// zulhost validate's own options, the checks they name, and the sentence an environment
// problem gets.
#include <gtest/gtest.h>

#include "tools/host/environment.h"
#include "tools/host/options.h"
#include "tools/host/validate_groups.h"

namespace zulhost {
namespace {

// The table checks only whether an argument list is accepted; the full list after it checks which
// values end up in the options.
TEST(ValidateOptions, SkipRepeatOrderAndModes) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool ok;
  };
  // "viewport.uhd" is one letter short of a real check, so a mistyped skip has to be an error and
  // not be passed over.
  const Case cases[] = {
      {"a check and a group's checks skipped",
       {"p.so", "--skip", "timing", "--skip", "viewports.uhd"},
       true},
      {"an unknown check", {"p.so", "--skip", "viewport.uhd"}, false},
      {"repeat, random order, seed",
       {"p.so", "--repeat", "3", "--random-order", "--seed", "7"},
       true},
      {"repeat 0", {"p.so", "--repeat", "0"}, false},
      {"in process, strict robustness", {"p.so", "--in-process", "--strict-robustness"}, true},
      {"--list needs no plug-in", {"--list"}, true},
      {"no plug-in", {"--level", "3"}, false},
  };
  for (const Case& c : cases) {
    ValidateOptions o;
    std::string error;
    EXPECT_EQ(ParseValidateOptions(c.args, &o, &error), c.ok) << c.what << ": " << error;
  }
  ValidateOptions o;
  std::string error;
  // An assertion, because the field checks below mean nothing after a failed parse.
  ASSERT_TRUE(
      ParseValidateOptions({"p.so", "--skip", "timing", "--skip", "viewports.uhd", "--repeat", "2",
                            "--random-order", "--in-process", "--strict-robustness"},
                           &o, &error))
      << error;
  // Names are kept as given and in order; the group name "timing" is not expanded into its checks.
  EXPECT_EQ(o.skip, (std::vector<std::string>{"timing", "viewports.uhd"}));
  EXPECT_EQ(o.repeat, 2);
  EXPECT_TRUE(o.randomOrder);
  EXPECT_TRUE(o.inProcess);
  EXPECT_TRUE(o.strictRobustness);
}

// A check runs from its level on unless skipped, by its name or its group's part of it; a
// group runs while any of its checks does.
TEST(ValidatePlan, LevelsAndSkips) {
  // Looks at both sides of a boundary: instances.parameters is off at level 2 and on at level 3.
  const ValidatePlan two = PlanForLevel(2);
  EXPECT_FALSE(two.Runs("instances.parameters"));
  EXPECT_TRUE(PlanForLevel(3).Runs("instances.parameters"));
  EXPECT_TRUE(two.tallSizes);
  EXPECT_FALSE(two.hdSize);

  // Skipping one size leaves the other sizes on. Group 8 has no check left after these two skips,
  // while group 4 still has one.
  const ValidatePlan skipped = PlanForLevel(10, {"viewports.uhd", "timing"});
  EXPECT_FALSE(skipped.uhdSize);
  EXPECT_TRUE(skipped.hdSize);
  EXPECT_FALSE(skipped.RunsGroup(8));
  EXPECT_TRUE(skipped.RunsGroup(4));
  EXPECT_TRUE(skipped.Runs("time"));  // "timing" is not a prefix of "time"

  const ValidatePlan noTable = PlanForLevel(5, {"table"});
  EXPECT_FALSE(noTable.RunsGroup(2));
  EXPECT_FALSE(noTable.Runs("table.display"));
  // Goes through the whole list of checks, so a new entry with a group outside 1 to
  // kValidateGroups fails here.
  for (const ValidateCheck& c : ValidateChecks()) {
    EXPECT_TRUE(IsCheckName(c.name)) << c.name;
    EXPECT_GE(c.group, 1);
    EXPECT_LE(c.group, kValidateGroups);
  }
  // The start of "instances.parameters", but cut inside a word, so it names neither a check nor a
  // group's part.
  EXPECT_FALSE(IsCheckName("instances.param"));
}

// The classifier gets only the message text, so rewording a message where it is raised can change
// its class.
TEST(Environment, ContextErrorsAreTheMachinesWithWhatToDo) {
  EXPECT_EQ(ClassifyContextError("cannot create the hidden window"),
            EnvironmentProblem::kNoDisplay);
  EXPECT_EQ(ClassifyContextError("cannot initialise the EGL surfaceless display"),
            EnvironmentProblem::kNoGlContext);
  EXPECT_EQ(ClassifyContextError("OpenGL 3.3 is older than 4.1"), EnvironmentProblem::kNoGlContext);
  // The sentence has to keep the original message, clear the plug-in of blame and mention DISPLAY.
  const std::string sentence =
      EnvironmentSentence(EnvironmentProblem::kNoDisplay, "cannot create the hidden window");
  EXPECT_NE(sentence.find("cannot create the hidden window"), std::string::npos);
  EXPECT_NE(sentence.find("not of the plug-in"), std::string::npos);
  EXPECT_NE(sentence.find("DISPLAY"), std::string::npos);
  // Pins the number itself, since whoever starts the program sees the exit code and not the
  // constant.
  EXPECT_EQ(kExitEnvironment, 3);
}

}  // namespace
}  // namespace zulhost
