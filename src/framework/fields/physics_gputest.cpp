// Physics pass: one step against a CPU computation of the flow, velocity and spring; the one-pass
// program against the two-stage program it replaced; the program that reads two-channel copies
// (the frame's) against the one that reads the four-channel fields, bit for bit over many steps;
// then the behaviour over many steps ping-ponged on the GPU (a still body settles; a body that
// starts moving kicks the spring against its movement).
//
// The two outputs of the program are routed into two single targets one at a time.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "framework/fields/quiet_blocks.h"
#include "framework/shader_assembly.h"

#include "support/gl_test.h"
#include "zul_glsl.h"

namespace {

using zultest::Clamp;
using zultest::Image;
using zultest::Mix;
using zultest::Smoothstep;
using zultest::Vec4;

struct Uniforms {
  float dt = 1.0f / 60.0f;
  float warm = 1.0f;
  float inertia = 1.0f;
};

// The step's uniforms as the stage sets them, for a field of w × h texels.
std::vector<zultest::Uniform> StepUniforms(int w, int h, const Uniforms& k) {
  return {{"fieldTexel", 1.0f / w, 1.0f / h},
          {"dt", k.dt},
          {"warm", k.warm},
          {"inertia", k.inertia}};
}

// The step's inputs: the field, the physics and the spring velocity of the previous step.
std::vector<zultest::Binding> StepBindings(GLuint field, GLuint phys, GLuint physV) {
  return {{"fieldTex", field}, {"physTex", phys}, {"physVTex", physV}};
}

// One texel of the physics program on the CPU; stage selects the output as on the GPU.
Vec4 PhysicsTexel(const Image& field, const Image& phys, const Image& physV, float u, float v,
                  const Uniforms& k, float stage) {
  const float ex = 1.0f / field.Width(), ey = 1.0f / field.Height();
  auto sig = [&](float qu, float qv) {
    const Vec4 f = field.Sample(qu, qv);
    return 0.75f * f.g + 0.25f * f.a;
  };
  const Vec4 F = field.Sample(u, v), P = phys.Sample(u, v), V = physV.Sample(u, v);

  double sxx = 0, sxy = 0, syy = 0, sxt = 0, syt = 0;
  for (int j = -2; j <= 2; ++j) {
    for (int i = -2; i <= 2; ++i) {
      const float qu = u + i * ex * 1.5f, qv = v + j * ey * 1.5f;
      const float gx = (sig(qu + ex, qv) - sig(qu - ex, qv)) / (2 * ex);
      const float gy = (sig(qu, qv + ey) - sig(qu, qv - ey)) / (2 * ey);
      const Vec4 pv = physV.Sample(qu, qv);
      const float gt = (sig(qu, qv) - (0.75f * pv.b + 0.25f * pv.a)) / k.dt;
      const float wq = std::exp(-static_cast<float>(i * i + j * j) * 0.25f);
      sxx += gx * gx * wq;
      sxy += gx * gy * wq;
      syy += gy * gy * wq;
      sxt += gx * gt * wq;
      syt += gy * gt * wq;
    }
  }
  const double tr = sxx + syy;
  const double lambda = tr * 0.02 + 0.001;
  const double det = (sxx + lambda) * (syy + lambda) - sxy * sxy;
  float vx = static_cast<float>(-((syy + lambda) * sxt - sxy * syt) / std::max(det, 1e-6));
  float vy = static_cast<float>(-((sxx + lambda) * syt - sxy * sxt) / std::max(det, 1e-6));
  vx = Clamp(vx, -4, 4);
  vy = Clamp(vy, -4, 4);
  const float gate = Smoothstep(0.03f, 0.09f, std::hypot(vx, vy));
  vx *= gate;
  vy *= gate;
  const float w = Smoothstep(20.0f, 200.0f, static_cast<float>(tr)) * k.warm;

  float nx = 0, ny = 0, nw = 0;
  for (int n = 0; n < 8; ++n) {
    const float angle = 6.2831853f * n / 8.0f;
    const float qu = u + std::cos(angle) * ex * 2.5f, qv = v + std::sin(angle) * ey * 2.5f;
    const float wk = 0.3f + field.Sample(qu, qv).g;
    const Vec4 p = phys.Sample(qu, qv);
    nx += p.r * wk;
    ny += p.g * wk;
    nw += wk;
  }
  nx /= nw;
  ny /= nw;

  const float inside = Smoothstep(0.3f, 0.7f, F.g);
  const float keep = std::exp(-k.dt * Mix(4.0f, 1.5f, inside));
  const float velX = Mix(Mix(nx, P.r, 0.35f) * keep, vx, w * 0.6f) * k.warm;
  const float velY = Mix(Mix(ny, P.g, 0.35f) * keep, vy, w * 0.6f) * k.warm;
  const float accX = Clamp((velX - P.r) / k.dt, -6, 6);
  const float accY = Clamp((velY - P.g) / k.dt, -6, 6);
  const float damping = 2.0f * 0.35f * std::sqrt(101.0f);
  const float svX = V.r + (-101.0f * P.b - damping * V.r - accX * 3.0f * k.inertia) * k.dt;
  const float svY = V.g + (-101.0f * P.a - damping * V.g - accY * 3.0f * k.inertia) * k.dt;
  const float dX = Clamp(P.b + svX * k.dt, -0.08f, 0.08f);
  const float dY = Clamp(P.a + svY * k.dt, -0.08f, 0.08f);
  if (stage < 0.5f) return {svX * k.warm, svY * k.warm, F.g, F.a};
  return {velX, velY, dX * k.warm, dY * k.warm};
}

// The field of a soft disc (g) with a stripe texture in its luma (a), centred at cx.
Image BodyField(int w, int h, float cx, float cy) {
  Image field(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float u = field.U(x), v = field.V(y);
      const float r = std::hypot(u - cx, (v - cy) * h / w);
      const float mask = 1.0f - Smoothstep(0.15f, 0.35f, r);
      const float luma = mask * (0.5f + 0.3f * std::sin(20.0f * (u - cx)));
      field.Set(x, y, {mask, mask, mask, luma});
    }
  }
  return field;
}

// A body textured all over with vertical stripes (period 8 texels at 48 across), shifted by
// cx: strong x gradients everywhere, so the flow is trusted in every window.
Image StripeField(int w, int h, float cx) {
  Image field(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float g = 0.5f + 0.4f * std::sin(6.2831853f * 6.0f * (field.U(x) - cx));
      field.Set(x, y, {g, g, g, 0.5f});
    }
  }
  return field;
}

// The physics state for a field: V's b and a hold the field's signal, as stage 0 writes it.
Image SignalOf(const Image& field, float svX, float svY) {
  Image physV(field.Width(), field.Height());
  for (int y = 0; y < field.Height(); ++y) {
    for (int x = 0; x < field.Width(); ++x) {
      physV.Set(x, y, {svX, svY, field.At(x, y).g, field.At(x, y).a});
    }
  }
  return physV;
}

// Sends fragment output `location` (0 spring velocity, 1 physics) of a program into the
// target's only colour attachment for one pass.
::testing::AssertionResult RunRouted(const zultest::Program& program, const zultest::Target& out,
                                     int location, const std::vector<zultest::Binding>& bindings,
                                     const std::vector<zultest::Uniform>& uniforms) {
  GLint previous = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
  const GLenum routes[2][2] = {{GL_COLOR_ATTACHMENT0, GL_NONE}, {GL_NONE, GL_COLOR_ATTACHMENT0}};
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, out.Fbo());
  glDrawBuffers(2, routes[location]);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
  auto ok = zultest::RunPass(program, out, bindings, uniforms, zultest::Names::kMayBeMissing);
  const GLenum single = GL_COLOR_ATTACHMENT0;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, out.Fbo());
  glDrawBuffers(1, &single);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
  return ok;
}

struct Outputs {
  Image spring, phys;
};

class PhysicsPassTest : public zultest::GpuTest {
 protected:
  // Both outputs of one program over the whole field.
  ::testing::AssertionResult RunBoth(const zultest::Program& program, int w, int h, GLenum format,
                                     const std::vector<zultest::Binding>& bindings,
                                     const std::vector<zultest::Uniform>& uniforms, Outputs* out) {
    zultest::Target spring(w, h, format), phys(w, h, format);
    auto ok = RunRouted(program, spring, 0, bindings, uniforms);
    if (ok) ok = RunRouted(program, phys, 1, bindings, uniforms);
    if (ok) *out = {spring.Read(), phys.Read()};
    return ok;
  }

  friend class PhysicsRun;
 public:
  // What the frame runs: both outputs in one pass.
  ::testing::AssertionResult RunStep(GLuint field, GLuint phys, GLuint physV, int w, int h,
                                     const Uniforms& k, Outputs* out) {
    return RunBoth(literal_, w, h, GL_RGBA16F, StepBindings(field, phys, physV),
                   StepUniforms(w, h, k), out);
  }

 protected:
  zultest::Program literal_{zul::glsl::physics_frag};
};

// The two-stage program that the one-pass program replaced, kept as the reference text.
std::string TwoStageText() {
  std::ifstream in(std::string(ZUL_SOURCE_DIR) +
                   "/src/framework/fields/testdata/physics_two_stage.frag");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Random previous velocities, displacements and spring velocities under a textured body
// whose signal moved a little since the last frame, over the whole field including the edges.
struct StepInputs {
  Image field, phys, physV;
};
StepInputs RandomStep(int w, int h, unsigned seed) {
  StepInputs in{BodyField(w, h, 0.5f, 0.5f), Image(w, h), SignalOf(BodyField(w, h, 0.49f, 0.505f), 0, 0)};
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> sym(-1.0f, 1.0f), unit(0.0f, 1.0f);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Texture up to the edges, so that the border's clamping matters.
      Vec4 f = in.field.At(x, y);
      f.a = 0.5f * f.a + 0.3f * unit(rng);
      in.field.Set(x, y, f);
      in.phys.Set(x, y, {0.3f * sym(rng), 0.3f * sym(rng), 0.02f * sym(rng), 0.02f * sym(rng)});
      const Vec4 v = in.physV.At(x, y);
      in.physV.Set(x, y, {0.2f * sym(rng), 0.2f * sym(rng), v.b, v.a + 0.1f * unit(rng)});
    }
  }
  return in;
}

// One step against the CPU formula, with random previous velocities, displacements and spring
// velocities, for two histories of the signal: the body moved a little since the last frame
// (moderate flow), or it just appeared (a stored signal of 0, so the flow hits its clamp).
TEST_F(PhysicsPassTest, OneStepMatchesFormula) {
  constexpr int kW = 24, kH = 16;
  const Image field = BodyField(kW, kH, 0.5f, 0.5f);
  Image phys(kW, kH);
  Image moved = SignalOf(BodyField(kW, kH, 0.49f, 0.505f), 0, 0);
  Image appeared(kW, kH);
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> sym(-1.0f, 1.0f);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      phys.Set(x, y, {0.3f * sym(rng), 0.3f * sym(rng), 0.02f * sym(rng), 0.02f * sym(rng)});
      const float svX = 0.2f * sym(rng), svY = 0.2f * sym(rng);
      moved.Set(x, y, {svX, svY, moved.At(x, y).b, moved.At(x, y).a});
      appeared.Set(x, y, {svX, svY, 0, 0});
    }
  }
  const zultest::Texture fieldTex(field, GL_RGBA32F);
  const zultest::Texture physTex(phys, GL_RGBA32F);
  const zultest::Texture movedTex(moved, GL_RGBA32F), appearedTex(appeared, GL_RGBA32F);

  struct Case {
    const char* name;
    bool justAppeared;
    float stage;
    Uniforms k;
  };
  const Case cases[] = {
      {"stage 0: spring velocity and signal", false, 0, {1.0f / 60, 1, 1}},
      {"stage 1: velocity and displacement", false, 1, {1.0f / 60, 1, 1}},
      {"stage 1 at 15 fps, double inertia", false, 1, {1.0f / 15, 1, 2}},
      {"stage 1 without inertia", false, 1, {1.0f / 60, 1, 0}},
      {"stage 1, body just appeared", true, 1, {1.0f / 60, 1, 1}},
      {"cold stage 0", false, 0, {1.0f / 60, 0, 1}},
      {"cold stage 1", true, 1, {1.0f / 60, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image& physV = c.justAppeared ? appeared : moved;
    Outputs literal;
    ASSERT_TRUE(RunBoth(literal_, kW, kH, GL_RGBA32F,
                        StepBindings(fieldTex.Id(), physTex.Id(),
                                     c.justAppeared ? appearedTex.Id() : movedTex.Id()),
                        StepUniforms(kW, kH, c.k), &literal));
    Image want(kW, kH);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        want.Set(x, y, PhysicsTexel(field, phys, physV, want.U(x), want.V(y), c.k, c.stage));
      }
    }
    EXPECT_TRUE(zultest::ImagesNear(c.stage < 0.5f ? literal.spring : literal.phys, want, 2e-4f,
                                    1e-3f));
  }
}

// One pass with two outputs gives, bit for bit, what the two stages of the earlier program
// gave (each stage computed everything and kept one half).
TEST_F(PhysicsPassTest, OnePassMatchesTheTwoStages) {
  const zultest::Program twoStage{TwoStageText()};
  ASSERT_TRUE(twoStage.Ok()) << twoStage.Log();
  constexpr int kW = 40, kH = 24;
  const StepInputs in = RandomStep(kW, kH, 5);
  const zultest::Texture field(in.field, GL_RGBA16F), phys(in.phys, GL_RGBA16F),
      physV(in.physV, GL_RGBA16F);
  for (const Uniforms k : {Uniforms{1.0f / 60, 1, 1}, Uniforms{1.0f / 15, 1, 2},
                           Uniforms{1.0f / 60, 0, 1}}) {
    const std::vector<zultest::Binding> bindings = StepBindings(field.Id(), phys.Id(), physV.Id());
    const std::vector<zultest::Uniform> uniforms = StepUniforms(kW, kH, k);
    Outputs now;
    ASSERT_TRUE(RunBoth(literal_, kW, kH, GL_RGBA32F, bindings, uniforms, &now));
    for (float stage : {0.0f, 1.0f}) {
      zultest::Target before(kW, kH, GL_RGBA32F);
      auto withStage = uniforms;
      withStage.emplace_back("stage", stage);
      ASSERT_TRUE(zultest::RunPass(twoStage, before, bindings, withStage));
      EXPECT_TRUE(zultest::ImagesNear(stage < 0.5f ? now.spring : now.phys, before.Read(), 0, 0))
          << "stage " << stage << ", dt " << k.dt << ", warm " << k.warm;
    }
  }
}

// Quiet blocks skip the flow window where it reads only zeros: a small body (now and, moved, a
// frame ago) in an empty field, random velocities and displacements everywhere so that the
// rest of the step works in the quiet blocks too. Both outputs are the same to the bit as with
// every window taken, and some blocks are quiet and some not.
TEST_F(PhysicsPassTest, QuietBlocksChangeNothing) {
  constexpr int kW = 96, kH = 56;
  StepInputs in = RandomStep(kW, kH, 9);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // Only a body about 22 texels across, off centre: elsewhere no signal now or before.
      const float r = std::hypot(x - 40.0f, y - 30.0f);
      const float keep = r < 11.0f ? 1.0f : 0.0f;
      const Vec4 f = in.field.At(x, y), v = in.physV.At(x, y);
      in.field.Set(x, y, {f.r, f.g * keep, f.b, f.a * keep});
      in.physV.Set(x, y, {v.r, v.g, v.b * (r < 12.5f ? 1.0f : 0.0f), v.a * keep});
    }
  }
  const zultest::Texture field(in.field, GL_RGBA16F), phys(in.phys, GL_RGBA16F),
      physV(in.physV, GL_RGBA16F);
  kit::ScreenQuad quad;
  ASSERT_TRUE(quad.Initialise());
  zul::QuietBlocks quiet;
  ASSERT_TRUE(quiet.Run(zul::QuietInput{field.Id(), {0, 1, 0, 1}},
                        zul::QuietInput{physV.Id(), {0, 0, 1, 1}}, zul::Size{kW, kH},
                        zul::QuietReach{1, 1}, zul::kQuietZero, quad));
  const int bw = kW / zul::kQuietBlock, bh = kH / zul::kQuietBlock;
  const int quietBlocks = zultest::CountAbove(zultest::ReadTexture(quiet.Flags(), bw, bh), 0.5f);
  EXPECT_GT(quietBlocks, bw * bh / 2);
  EXPECT_LT(quietBlocks, bw * bh);

  for (const Uniforms k : {Uniforms{1.0f / 60, 1, 1}, Uniforms{1.0f / 15, 1, 2}}) {
    const std::vector<zultest::Uniform> common = StepUniforms(kW, kH, k);
    std::vector<zultest::Uniform> skipping = common;
    skipping.emplace_back("quietOn", 1.0f);
    skipping.emplace_back("quietScale", quiet.BlocksPerU(), quiet.BlocksPerV());
    const std::vector<zultest::Binding> inputs = StepBindings(field.Id(), phys.Id(), physV.Id());
    std::vector<zultest::Binding> withQuiet = inputs;
    withQuiet.push_back({"quietTex", quiet.Flags()});
    Outputs all, skipped;
    ASSERT_TRUE(RunBoth(literal_, kW, kH, GL_RGBA32F, inputs, common, &all));
    ASSERT_TRUE(RunBoth(literal_, kW, kH, GL_RGBA32F, withQuiet, skipping, &skipped));
    EXPECT_TRUE(zultest::ImagesNear(skipped.spring, all.spring, 0, 0)) << "dt " << k.dt;
    EXPECT_TRUE(zultest::ImagesNear(skipped.phys, all.phys, 0, 0)) << "dt " << k.dt;
  }
  quiet.Release();
  quad.Release();
}

// The physics pairs on RGBA16F targets, stepped as the frame pipeline does: both stages read
// member [index] and write member [index ^ 1], then the index flips; two cold steps first.
class PhysicsRun {
 public:
  PhysicsRun(int w, int h, const Image& phys0, const Image& physV0) : w_(w), h_(h) {
    phys_[0] = zultest::Target(phys0, GL_RGBA16F);
    phys_[1] = zultest::Target(w, h, GL_RGBA16F);
    physV_[0] = zultest::Target(physV0, GL_RGBA16F);
    physV_[1] = zultest::Target(w, h, GL_RGBA16F);
  }
  const zultest::Target& Phys() const { return phys_[index_]; }
  const zultest::Target& PhysV() const { return physV_[index_]; }

  // One frame: the field of this frame in, both stages, flip.
  ::testing::AssertionResult Frame(PhysicsPassTest& test, const Image& field, Uniforms k) {
    const zultest::Texture fieldTex(field, GL_RGBA16F);
    k.warm = warmUp_ < 1 ? 1.0f : 0.0f;
    const int next = index_ ^ 1;
    Outputs out;
    auto ok = test.RunStep(fieldTex.Id(), phys_[index_].TextureId(),
                           physV_[index_].TextureId(), w_, h_, k, &out);
    if (!ok) return ok;
    physV_[next] = zultest::Target(out.spring, GL_RGBA16F);
    phys_[next] = zultest::Target(out.phys, GL_RGBA16F);
    index_ = next;
    if (warmUp_ > 0) --warmUp_;
    return ::testing::AssertionSuccess();
  }
  void SkipWarmUp() { warmUp_ = 0; }

 private:
  int w_, h_;
  zultest::Target phys_[2];
  zultest::Target physV_[2];
  int index_ = 0;
  int warmUp_ = 2;
};

float MaxAbs(const Image& image, int channelA, int channelB) {
  float m = 0;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      m = std::max({m, std::fabs(zultest::Channel(image.At(x, y), channelA)),
                    std::fabs(zultest::Channel(image.At(x, y), channelB))});
    }
  }
  return m;
}

// Values whose bits differ between channels [gotFirst, gotFirst + count) of `got` and
// [wantFirst, wantFirst + count) of `want` (one size), named for the first few.
::testing::AssertionResult SameBits(const Image& got, int gotFirst, const Image& want,
                                    int wantFirst, int count) {
  std::ostringstream report;
  int differ = 0;
  for (int y = 0; y < want.Height(); ++y) {
    for (int x = 0; x < want.Width(); ++x) {
      for (int c = 0; c < count; ++c) {
        const float g = zultest::Channel(got.At(x, y), gotFirst + c);
        const float w = zultest::Channel(want.At(x, y), wantFirst + c);
        uint32_t gb = 0, wb = 0;
        std::memcpy(&gb, &g, sizeof gb);
        std::memcpy(&wb, &w, sizeof wb);
        if (gb == wb) continue;
        if (++differ <= 6) {
          report << "\n  (" << x << ", " << y << ") channel " << gotFirst + c << ": got " << g
                 << ", expected " << w;
        }
      }
    }
  }
  if (differ == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differ << " values differ:" << report.str();
}

// Runs a program once with fragment output k going to outs[k] (up to four targets): the other
// targets are attached to the first one's framebuffer for this pass only.
::testing::AssertionResult RunInto(const zultest::Program& program,
                                   const std::vector<const zultest::Target*>& outs,
                                   const std::vector<zultest::Binding>& bindings,
                                   const std::vector<zultest::Uniform>& uniforms) {
  const auto n = static_cast<GLsizei>(outs.size());
  if (n < 1 || n > 4) return ::testing::AssertionFailure() << n << " targets";
  GLint previous = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
  const GLenum buffers[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2,
                             GL_COLOR_ATTACHMENT3};
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, outs[0]->Fbo());
  for (GLsizei k = 1; k < n; ++k) {
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, buffers[k], GL_TEXTURE_2D, outs[k]->TextureId(), 0);
  }
  glDrawBuffers(n, buffers);
  const bool complete = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
  auto ok = complete ? zultest::RunPass(program, *outs[0], bindings, uniforms)
                     : ::testing::AssertionFailure() << "incomplete framebuffer";
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, outs[0]->Fbo());
  for (GLsizei k = 1; k < n; ++k) {
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, buffers[k], GL_TEXTURE_2D, 0, 0);
  }
  glDrawBuffers(1, buffers);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
  return ok;
}

// A textured body at (cx, cy) over a textured background, with per-texel noise in the soft
// mask and the luma: texel values with every bit of a half float in use.
Image NoisyBodyField(int w, int h, float cx, float cy, unsigned seed) {
  Image field = BodyField(w, h, cx, cy);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Vec4 f = field.At(x, y);
      f.g = std::min(1.0f, f.g * (0.9f + 0.1f * unit(rng)) + 0.02f * unit(rng));
      f.a = 0.6f * f.a + 0.2f * unit(rng) * (0.3f + f.g);
      field.Set(x, y, f);
    }
  }
  return field;
}

// What the frame runs: the window reads the field's soft mask and luma from a texel-for-texel
// RG16F copy, and at its centres from an RGBA16F copy that holds them beside the last step's
// RG16F signal output; the step writes the displacement into an RG16F target for the main
// pass. Stepped side by side with the program that reads the RGBA16F fields themselves, from
// cleared state through the two cold frames and a body that moves (and speeds up) across the
// field, both give the same bits in every output, and the copies hold the same bits as the
// channels they stand for. At 480 × 270 (the frame's field) and at an odd size.
TEST_F(PhysicsPassTest, TwoChannelCopiesGiveTheSamePhysics) {
  const zultest::Program copies{
      zul::WithLineAfterVersion(zul::glsl::physics_frag, "#define FX_RG_COPIES 1")};
  const zultest::Program signalCopy{zul::glsl::signal_copy_frag};
  ASSERT_TRUE(copies.Ok()) << copies.Log();
  ASSERT_TRUE(signalCopy.Ok()) << signalCopy.Log();
  struct Case {
    int w, h, frames;
  };
  for (const Case c : {Case{480, 270, 6}, Case{45, 26, 14}}) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    // [0]: reads the four-channel fields; [1]: reads the copies. Both start cleared.
    zultest::Target phys[2], physV[2], prevSignal;
    for (int k = 0; k < 2; ++k) {
      phys[k] = zultest::Target(Image(c.w, c.h), GL_RGBA16F);
      physV[k] = zultest::Target(Image(c.w, c.h), GL_RGBA16F);
    }
    prevSignal = zultest::Target(Image(c.w, c.h), GL_RG16F);
    for (int frame = 0; frame < c.frames; ++frame) {
      SCOPED_TRACE(frame);
      const float t = static_cast<float>(frame) / static_cast<float>(c.frames);
      const zultest::Texture field(
          NoisyBodyField(c.w, c.h, 0.35f + 0.2f * t * t, 0.45f + 0.05f * t, 40u + frame),
          GL_RGBA16F);
      const std::vector<zultest::Uniform> uniforms =
          StepUniforms(c.w, c.h, Uniforms{1.0f / 60, frame < 2 ? 0.0f : 1.0f, 1.5f});
      const std::vector<zultest::Binding> inputs =
          StepBindings(field.Id(), phys[0].TextureId(), physV[0].TextureId());
      zultest::Target spring0(c.w, c.h, GL_RGBA16F), phys0(c.w, c.h, GL_RGBA16F);
      ASSERT_TRUE(RunRouted(literal_, spring0, 0, inputs, uniforms));
      ASSERT_TRUE(RunRouted(literal_, phys0, 1, inputs, uniforms));

      zultest::Target sig(c.w, c.h, GL_RG16F), pair(c.w, c.h, GL_RGBA16F);
      ASSERT_TRUE(RunInto(signalCopy, {&sig, &pair},
                          {{"fieldTex", field.Id()}, {"prevSigTex", prevSignal.TextureId()}}, {}));
      zultest::Target spring1(c.w, c.h, GL_RGBA16F), phys1(c.w, c.h, GL_RGBA16F),
          signal1(c.w, c.h, GL_RG16F), disp1(c.w, c.h, GL_RG16F);
      ASSERT_TRUE(RunInto(copies, {&spring1, &phys1, &signal1, &disp1},
                          {{"sigTex", sig.TextureId()},
                           {"pairTex", pair.TextureId()},
                           {"physTex", phys[1].TextureId()},
                           {"physVTex", physV[1].TextureId()}},
                          uniforms));

      const Image s0 = spring0.Read(), p0 = phys0.Read(), s1 = spring1.Read(), p1 = phys1.Read();
      EXPECT_TRUE(SameBits(s1, 0, s0, 0, 4)) << "spring velocity and signal";
      EXPECT_TRUE(SameBits(p1, 0, p0, 0, 4)) << "velocity and displacement";
      EXPECT_TRUE(SameBits(signal1.Read(), 0, s1, 2, 2)) << "signal copy";
      EXPECT_TRUE(SameBits(disp1.Read(), 0, p1, 2, 2)) << "displacement copy";
      if (frame >= 3) {
        EXPECT_GT(MaxAbs(p1, 2, 3), 1e-4f) << "the spring moves";
      }

      phys[0] = std::move(phys0);
      physV[0] = std::move(spring0);
      phys[1] = std::move(phys1);
      physV[1] = std::move(spring1);
      prevSignal = std::move(signal1);
    }
  }
}

// A body that stands still, with velocity and displacement left over from earlier movement:
// no flow, the velocity decays and the spring rings down to rest.
TEST_F(PhysicsPassTest, StillBodySettles) {
  constexpr int kW = 32, kH = 16;
  const Image field = BodyField(kW, kH, 0.5f, 0.5f);
  const Image phys0(kW, kH, {0.3f, -0.2f, 0.05f, -0.03f});
  PhysicsRun run(kW, kH, phys0, SignalOf(field, 0.2f, 0.1f));
  run.SkipWarmUp();
  float peak = 0;
  for (int frame = 0; frame < 240; ++frame) {  // 4 s at 60 fps
    ASSERT_TRUE(run.Frame(*this, field, {}));
    if (frame == 10) peak = MaxAbs(run.Phys().Read(), 2, 3);
  }
  EXPECT_GT(peak, 0.01f);  // it did swing before it settled
  const Image end = run.Phys().Read();
  EXPECT_LT(MaxAbs(end, 0, 1), 0.01f) << "velocity";
  EXPECT_LT(MaxAbs(end, 2, 3), 5e-4f) << "displacement";
  EXPECT_LT(MaxAbs(run.PhysV().Read(), 0, 1), 0.01f) << "spring velocity";
}

// A striped body that stands still for half a second and then moves right at a constant
// speed. The body velocity follows the flow; the displacement first swings left (against the
// movement) and then springs back past zero; Inertia scales the swing.
TEST_F(PhysicsPassTest, StartOfMovementKicksTheSpring) {
  constexpr int kW = 48, kH = 24;
  const float speed = 0.1f;  // uv per second
  const int startFrame = 30, frames = 120;
  struct Result {
    float minD, minFrame, maxDAfterMin, finalVel;
  };
  auto runWith = [&](float inertia) {
    PhysicsRun run(kW, kH, Image(kW, kH), Image(kW, kH));
    Result r{0, 0, -1, 0};
    for (int frame = 0; frame < frames; ++frame) {
      const float t = std::max(0, frame - startFrame) / 60.0f;
      const Image field = StripeField(kW, kH, speed * t);
      EXPECT_TRUE(run.Frame(*this, field, {1.0f / 60, 1, inertia}));
      const Vec4 centre = run.Phys().Read().At(kW / 2, kH / 2);
      if (centre.b < r.minD) {
        r.minD = centre.b;
        r.minFrame = static_cast<float>(frame);
        r.maxDAfterMin = centre.b;
      }
      r.maxDAfterMin = std::max(r.maxDAfterMin, centre.b);
      r.finalVel = centre.r;
    }
    return r;
  };
  const Result one = runWith(1.0f);
  EXPECT_NEAR(one.finalVel, speed, 0.3f * speed) << "the body velocity follows the flow";
  EXPECT_LT(one.minD, -1e-3f) << "swings against the movement";
  EXPECT_GT(one.minFrame, startFrame);
  EXPECT_LT(one.minFrame, startFrame + 30) << "within half a second of the start";
  // Damping ratio 0.35: the swing back past zero is about a third of the first swing.
  EXPECT_GT(one.maxDAfterMin, -0.15f * one.minD) << "springs back past zero";

  const Result two = runWith(2.0f);
  EXPECT_NEAR(two.minD / one.minD, 2.0f, 0.1f) << "Inertia scales the swing";

  const Result none = runWith(0.0f);
  EXPECT_GT(none.minD, -1e-4f) << "no displacement without Inertia";
  EXPECT_NEAR(none.finalVel, one.finalVel, 1e-3f) << "the velocity does not depend on Inertia";
}

}  // namespace
