// zulhost's GL side: the host contract check must see every kind of state a plug-in can leave
// behind, and frames must cross the ABI unchanged (row order, padded input textures).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "support/abi_test.h"
#include "support/gl_test.h"
#include "tools/host/contract.h"
#include "tools/host/demo_scene.h"
#include "tools/host/frame_io.h"
#include "tools/host/gl_context.h"
#include "tools/host/instance.h"
#include "tools/host/parameters.h"
#include "tools/host/plugin_library.h"

namespace zulhost {
namespace {

// Gives the contract tests a GL context without a plug-in session; they change the GL state
// directly.
class HostGpuTest : public zultest::GpuTest {};

// The Zul Ripple plug-in in a host session (zultest::AbiTest).
class HostAbiTest : public zultest::AbiTest {};

// The pass-through plug-in in a host session.
class PassThroughAbiTest : public zultest::AbiTest {
 protected:
  std::string PluginPath() const override { return ZUL_PASSTHROUGH_PATH; }
};

// The state expected of a host that changed only its viewport, where elements 2 and 3 are width
// and height as in GL_VIEWPORT. Everything else keeps HostState's own defaults.
HostState DefaultState(GLint w, GLint h) {
  HostState s;
  s.viewport[2] = w;
  s.viewport[3] = h;
  return s;
}

// Leaves one piece of state behind at a time, expects the check to name exactly that piece, and
// undoes it before the next.
TEST_F(HostGpuTest, ContractCheckSeesEveryBindingLeftBehind) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, 32, 16);
  const HostState host = DefaultState(32, 16);
  // Without an empty report here, the count of findings per case below would mean nothing.
  ASSERT_EQ(DescribeStateDifferences(host), "") << "the test starts from a clean state";

  zultest::Program program("#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
  ASSERT_TRUE(program.Ok()) << program.Log();
  GLuint buf = 0, vao = 0, fbo = 0;
  glGenBuffers(1, &buf);
  glGenVertexArrays(1, &vao);
  glGenFramebuffers(1, &fbo);
  // The highest unit is units - 1. One case binds there, so a check that looks at just the first
  // few units would fail.
  GLint units = 0;
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);

  // A texture's first binding fixes its target, so each target gets a name of its own.
  std::vector<GLuint> named;
  // With bind true it puts a fresh texture on the unit, with false it puts 0 there. New names are
  // collected so they can be deleted at the end.
  auto onUnit = [&named](GLint unit, GLenum target, bool bind) {
    GLuint t = 0;
    if (bind) {
      glGenTextures(1, &t);
      named.push_back(t);
    }
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glBindTexture(target, t);
    // Back to unit 0, or the active unit would show up as a second finding.
    glActiveTexture(GL_TEXTURE0);
  };
  // One change to the GL state, the way back, and text that the report has to contain.
  struct Case {
    const char* what;
    std::function<void()> leave, undo;
    const char* expect;
  };
  // A new case must cause exactly one difference, because the loop counts the lines of the report.
  // That is why the draw and read framebuffers are bound separately: GL_FRAMEBUFFER would change
  // both at once. The lambdas hold references to the locals above, so the table must not outlive
  // them.
  const Case cases[] = {
      {"program", [&] { glUseProgram(program.Id()); }, [] { glUseProgram(0); }, "is in use"},
      {"active unit", [] { glActiveTexture(GL_TEXTURE3); }, [] { glActiveTexture(GL_TEXTURE0); },
       "active texture unit is 3"},
      {"2D on unit 5", [&] { onUnit(5, GL_TEXTURE_2D, true); },
       [&] { onUnit(5, GL_TEXTURE_2D, false); }, "GL_TEXTURE_2D on unit 5"},
      {"3D on the last unit", [&] { onUnit(units - 1, GL_TEXTURE_3D, true); },
       [&] { onUnit(units - 1, GL_TEXTURE_3D, false); }, "GL_TEXTURE_3D on unit"},
      {"1D", [&] { onUnit(0, GL_TEXTURE_1D, true); }, [&] { onUnit(0, GL_TEXTURE_1D, false); },
       "GL_TEXTURE_1D on unit 0"},
      {"cube map", [&] { onUnit(1, GL_TEXTURE_CUBE_MAP, true); },
       [&] { onUnit(1, GL_TEXTURE_CUBE_MAP, false); }, "GL_TEXTURE_CUBE_MAP on unit 1"},
      {"rectangle", [&] { onUnit(2, GL_TEXTURE_RECTANGLE, true); },
       [&] { onUnit(2, GL_TEXTURE_RECTANGLE, false); }, "GL_TEXTURE_RECTANGLE on unit 2"},
      {"2D array", [&] { onUnit(0, GL_TEXTURE_2D_ARRAY, true); },
       [&] { onUnit(0, GL_TEXTURE_2D_ARRAY, false); }, "GL_TEXTURE_2D_ARRAY on unit 0"},
      {"buffer texture", [&] { onUnit(4, GL_TEXTURE_BUFFER, true); },
       [&] { onUnit(4, GL_TEXTURE_BUFFER, false); }, "GL_TEXTURE_BUFFER on unit 4"},
      {"array buffer", [&] { glBindBuffer(GL_ARRAY_BUFFER, buf); },
       [] { glBindBuffer(GL_ARRAY_BUFFER, 0); }, "GL_ARRAY_BUFFER"},
      {"pixel pack", [&] { glBindBuffer(GL_PIXEL_PACK_BUFFER, buf); },
       [] { glBindBuffer(GL_PIXEL_PACK_BUFFER, 0); }, "GL_PIXEL_PACK_BUFFER"},
      {"pixel unpack", [&] { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buf); },
       [] { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0); }, "GL_PIXEL_UNPACK_BUFFER"},
      {"uniform buffer", [&] { glBindBuffer(GL_UNIFORM_BUFFER, buf); },
       [] { glBindBuffer(GL_UNIFORM_BUFFER, 0); }, "GL_UNIFORM_BUFFER"},
      {"draw indirect", [&] { glBindBuffer(GL_DRAW_INDIRECT_BUFFER, buf); },
       [] { glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0); }, "GL_DRAW_INDIRECT_BUFFER"},
      {"transform feedback", [&] { glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buf); },
       [] { glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0); }, "GL_TRANSFORM_FEEDBACK_BUFFER"},
      {"vertex array", [&] { glBindVertexArray(vao); }, [] { glBindVertexArray(0); },
       "vertex array"},
      {"blend", [] { glEnable(GL_BLEND); }, [] { glDisable(GL_BLEND); }, "GL_BLEND is on"},
      {"cull", [] { glEnable(GL_CULL_FACE); }, [] { glDisable(GL_CULL_FACE); },
       "GL_CULL_FACE is on"},
      {"depth", [] { glEnable(GL_DEPTH_TEST); }, [] { glDisable(GL_DEPTH_TEST); },
       "GL_DEPTH_TEST is on"},
      {"scissor", [] { glEnable(GL_SCISSOR_TEST); }, [] { glDisable(GL_SCISSOR_TEST); },
       "GL_SCISSOR_TEST is on"},
      {"logic op", [] { glEnable(GL_COLOR_LOGIC_OP); }, [] { glDisable(GL_COLOR_LOGIC_OP); },
       "GL_COLOR_LOGIC_OP is on"},
      {"point size", [] { glEnable(GL_PROGRAM_POINT_SIZE); },
       [] { glDisable(GL_PROGRAM_POINT_SIZE); }, "GL_PROGRAM_POINT_SIZE is on"},
      {"draw framebuffer", [&] { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo); },
       [] { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0); }, "draw framebuffer is"},
      {"read framebuffer", [&] { glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo); },
       [] { glBindFramebuffer(GL_READ_FRAMEBUFFER, 0); }, "read framebuffer is"},
      {"viewport", [] { glViewport(0, 0, 8, 8); }, [] { glViewport(0, 0, 32, 16); },
       "viewport is 0,0 8x8, want 0,0 32x16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.leave();
    // The change must be valid GL in itself, so that what is tested is the leftover state and not
    // an error.
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::string diff = DescribeStateDifferences(host);
    EXPECT_NE(diff.find(c.expect), std::string::npos) << diff;
    // Each finding ends in a newline, so counting newlines counts findings.
    EXPECT_EQ(std::count(diff.begin(), diff.end(), '\n'), 1) << diff;  // exactly one finding
    c.undo();
    // Shows that the undo was complete and that the next case starts with nothing left over.
    EXPECT_EQ(DescribeStateDifferences(host), "");
  }
  // The element array binding lives in the vertex array: checked through VAO 0.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buf);
  // A core context may refuse this binding while no vertex array is bound. Then nothing is left
  // behind to find and the check is skipped.
  if (glGetError() == GL_NO_ERROR) {
    EXPECT_NE(DescribeStateDifferences(host).find("GL_ELEMENT_ARRAY_BUFFER"), std::string::npos);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
  // A framebuffer the host did bind is what it expects back.
  HostState withFbo = host;
  // Framebuffer 0 is bound at this point, so expecting fbo has to produce a difference.
  withFbo.framebuffer = fbo;
  EXPECT_NE(DescribeStateDifferences(withFbo).find("want host FBO"), std::string::npos);

  glDeleteFramebuffers(1, &fbo);
  glDeleteVertexArrays(1, &vao);
  glDeleteBuffers(1, &buf);
  // The undo steps have already unbound these textures from their units.
  glDeleteTextures(static_cast<GLsizei>(named.size()), named.data());
}

// Runs the checker around pretended plug-in calls: one without fault, one that raises an error,
// and one where the host raised the error beforehand.
TEST_F(HostGpuTest, ContractCheckCollectsGlAndDebugErrorsPerCall) {
  std::string error;
  // Create makes the new context current in place of the fixture's, which is why the fixture's is
  // put back at the end.
  auto debug = GlContext::Create(true, &error);
  ASSERT_TRUE(debug) << error;
  // Has to agree with the size given to SetExpected, or each AfterCall could report the viewport
  // as well.
  glViewport(0, 0, 16, 16);
  {
    // The inner block ends the checker's life while the debug context is still there and current.
    ContractChecker checker;
    checker.Install();
    ASSERT_TRUE(checker.hasDebugOutput());
    checker.SetExpected(DefaultState(16, 16));

    // Nothing happens between the two calls, so any failure here would come from the checker or
    // the setup.
    checker.BeforeCall(ff::kSetTime);
    checker.AfterCall(ff::kSetTime);
    EXPECT_FALSE(checker.failed()) << checker.failures();

    checker.BeforeCall(ff::kProcessOpenGL);
    glBindTexture(GL_TEXTURE_2D, 4242);  // never generated: an error in a core context
    checker.AfterCall(ff::kProcessOpenGL);
    // The one bad bind must show up twice: as the error code from glGetError and as a message from
    // the debug output.
    const std::string f = checker.failures();
    EXPECT_NE(f.find("after PROCESS_OPENGL: GL error GL_INVALID_OPERATION"), std::string::npos)
        << f;
    EXPECT_NE(f.find("after PROCESS_OPENGL: debug output:"), std::string::npos) << f;

    // An error the host made before a call is not blamed on the call.
    checker.Clear();
    // An unknown capability leaves GL_INVALID_ENUM pending. It must be reported under "before
    // RESIZE (host)", and nothing may remain for the "after" half.
    glEnable(0xFFFF);
    checker.BeforeCall(ff::kResize);
    checker.AfterCall(ff::kResize);
    EXPECT_NE(checker.failures().find("before RESIZE (host): GL error GL_INVALID_ENUM"),
              std::string::npos)
        << checker.failures();
    EXPECT_EQ(checker.failures().find("after RESIZE"), std::string::npos) << checker.failures();
    checker.Uninstall();
  }
  // Destroying the current context leaves the thread without one, so the fixture's context is made
  // current again for the tests that follow.
  debug.reset();
  ASSERT_TRUE(zultest::MakeContextCurrent(&error)) << error;
}

// The pass-through plug-in copies its input: what comes back must be the picture that went in,
// the right way up, also when the input texture is padded.
TEST_F(PassThroughAbiTest, FrameComesBackUnchanged) {
  const int w = 97, h = 61;  // odd sizes catch row-alignment mistakes
  Image picture;
  RenderDemoFrame(4.2, w, h, false, &picture);
  for (bool padded : {false, true}) {
    SCOPED_TRACE(padded ? "padded" : "exact");
    // Each round adds its own layer and removes it at the end, so index 0 means the layer just
    // added.
    ASSERT_NE(Add(w, h), nullptr);
    ASSERT_NO_FATAL_FAILURE(Upload(0, picture, padded));
    const ff::TextureRecord rec = layer(0).input().record();
    EXPECT_EQ(rec.Width, static_cast<uint32_t>(w));
    // Padding takes 97 up to 128 and 61 up to 64, while Width still tells the size of the picture.
    EXPECT_EQ(rec.HardwareWidth, padded ? 128u : static_cast<uint32_t>(w));
    EXPECT_EQ(rec.HardwareHeight, padded ? 64u : static_cast<uint32_t>(h));

    ASSERT_NO_FATAL_FAILURE(Run(0, 1.0));
    Image got = Read(0);
    // One step of 255 is allowed for rounding. sameSize is checked on its own because
    // CompareImages returns before looking at any pixel when the sizes differ.
    const ImageDiff same = CompareImages(got, picture, 1);
    EXPECT_TRUE(same.sameSize);
    EXPECT_LE(same.maxAbs, 1);

    // An option set by its label reaches the plug-in: red and blue swap.
    Instance& instance = layer(0).instance();
    std::string error;
    ASSERT_TRUE(instance.SetParameter("channel mode", "Swap RB", &error)) << error;
    ASSERT_TRUE(instance.SetParameter("Gain", "1", &error)) << error;
    EXPECT_FLOAT_EQ(instance.GetParameter(1), 1.0f);
    ASSERT_NO_FATAL_FAILURE(Run(0, 1.0));
    got = Read(0);
    int worst = 0;
    // Four bytes make a pixel: output red at i is held against input blue at i + 2, and output
    // blue against input red. Green and alpha are not compared here.
    for (size_t i = 0; i < got.rgba.size(); i += 4) {
      worst = std::max(worst, std::abs(got.rgba[i] - picture.rgba[i + 2]));
      worst = std::max(worst, std::abs(got.rgba[i + 2] - picture.rgba[i]));
    }
    EXPECT_LE(worst, 1);
    // Only the refusal is checked, not the wording of the error.
    EXPECT_FALSE(instance.SetParameter("Channel_Mode", "Sideways", &error));
    RemoveLayers();
  }
  EXPECT_FALSE(checker().failed()) << checker().failures();
  // Guards against passing for the wrong reason: a checker that saw no calls would have no
  // failures either.
  EXPECT_GT(checker().calls(), 8u);
}

// Settings by name through the real plug-in: a number outside a parameter's range draws a
// warning that states what the plug-in then holds, and a near miss of a name is answered with
// the nearest name.
TEST_F(HostAbiTest, SettingsByNameWarnOutOfRangeAndNameNearMisses) {
  std::string error;
  ASSERT_NE(Add(64, 36), nullptr);
  Instance* instance = &layer(0).instance();
  const int rings = FindParameter(instance->Parameters(), "Rings");
  // Not finding the name gives a negative number, which must be caught before the cast to size_t
  // below.
  ASSERT_GE(rings, 0);
  const ParameterInfo& p = instance->Parameters()[static_cast<size_t>(rings)];
  // The cases are written for this range, so a changed range stops the test here with a clear
  // message.
  ASSERT_EQ(FormatFloat(p.min) + ".." + FormatFloat(p.max), "1..15");
  // Above, inside and below the range: 99 is held at 15, 3 passes without a word, and -1e9 is held
  // at 1. The warning repeats the number as it was typed.
  const struct {
    const char* text;
    float received;
    const char* warning;
  } cases[] = {
      {"99", 15.0f, "zulhost: warning: Rings=99 is outside 1..15; the plug-in receives 15\n"},
      {"3", 3.0f, ""},
      {"-1e9", 1.0f, "zulhost: warning: Rings=-1e9 is outside 1..15; the plug-in receives 1\n"},
  };
  for (const auto& c : cases) {
    // The capture surrounds just the one call and ends before the ASSERT, so a failing case cannot
    // leave stderr captured.
    testing::internal::CaptureStderr();
    const bool set = instance->SetParameter("rings", c.text, &error);
    // Compares the whole text, so a value inside the range must print nothing at all.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
    ASSERT_TRUE(set) << error;  // a warning, not an error: the render goes on
    EXPECT_FLOAT_EQ(instance->GetParameter(p.index), c.received) << "Rings=" << c.text;
  }
  EXPECT_FALSE(instance->SetParameter("Ringz", "3", &error));
  EXPECT_EQ(error, "no parameter named \"Ringz\"; did you mean Rings?");
  RemoveLayers();
}
}  // namespace
}  // namespace zulhost
