// The program holder: built once, and a failure latched until release.
#include <gtest/gtest.h>

#include "framework/program.h"
#include "support/gl_test.h"

namespace zul {
namespace {

const char kGood[] = "#version 410 core\nin vec2 uv;\nout vec4 fragColor;\n"
                     "void main() { fragColor = vec4(uv, 0.0, 1.0); }\n";
const char kBad[] = "#version 410 core\nthis is not glsl\n";

class ProgramGpuTest : public zultest::GpuTest {};

TEST_F(ProgramGpuTest, BuildsOnceAndKeepsAFailureUntilRelease) {
  Program p;
  EXPECT_TRUE(p.NotBuilt());
  ASSERT_TRUE(p.BuildPass(kGood));
  const GLuint id = p.Get().Id();
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(p.BuildPass(kBad));  // already ready: nothing is compiled again
  EXPECT_EQ(p.Get().Id(), id);
  p.Release();
  EXPECT_TRUE(p.NotBuilt());
  EXPECT_EQ(p.Get().Id(), 0u);

  EXPECT_FALSE(p.BuildPass(kBad));
  EXPECT_TRUE(p.Failed());
  // Latched: even a good text is not tried until the release.
  EXPECT_FALSE(p.BuildPass(kGood));
  EXPECT_TRUE(p.Failed());
  EXPECT_EQ(p.Get().Id(), 0u);
  p.Release();
  EXPECT_TRUE(p.BuildPass(kGood));
  EXPECT_TRUE(p.Ready());
  p.Release();
}

// Started ahead: the frame can ask without waiting, and a failure shows when the build is
// finished, latched as on first use.
TEST_F(ProgramGpuTest, StartedBuildsFinishWithoutWaitingOrWhenNeeded) {
  Program good, bad, released;
  good.StartPass(kGood);
  bad.StartPass(kBad);
  released.StartPass(kGood);
  EXPECT_TRUE(good.Pending() || good.Ready());
  released.Release();  // a build in flight goes with its objects (the fixture counts them)
  EXPECT_TRUE(released.NotBuilt());
  for (int i = 0; i < 1000 && good.Pending(); ++i) good.Poll();
  EXPECT_TRUE(good.Ready());
  EXPECT_NE(good.Get().Id(), 0u);
  EXPECT_FALSE(bad.BuildPass(kBad));  // waits for the driver, then fails
  EXPECT_TRUE(bad.Failed());
  EXPECT_FALSE(bad.Poll());
  EXPECT_FALSE(bad.BuildPass(kGood));
  good.Release();
  bad.Release();
}

}  // namespace
}  // namespace zul
