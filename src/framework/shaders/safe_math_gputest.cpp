// The assembled programs on the GPU: the guarded built-ins reached through the substitution,
// the wrapper main around an effect, and every program text the framework builds compiles.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effects/ripple/qira_ripple.h"
#include "framework/shaders/prelude_probe.h"

namespace {

using zultest::Image;
using zultest::ProbeRow;
using zultest::Vec4;

constexpr float kPi = 3.14159265358979f;

class SafeMathGpuTest : public zultest::GpuTest {};

// The calls are written with the plain names, as an effect writes them; the substitution
// sends them to the guarded versions. Each overload of the table is reached at least once, so
// a missing one fails to compile.
TEST_F(SafeMathGpuTest, GuardedBuiltInsAreDefinedEverywhereAndExactElsewhere) {
  const float pow1e30 = static_cast<float>(std::pow(1e-30, -0.01));  // pow of a clamped negative
  const float log1e30 = static_cast<float>(std::log(1e-30));
  const float log2of1e30 = static_cast<float>(std::log2(1e-30));
  const std::string ss = "fragColor = vec4(smoothstep(a.x, a.y, b.x), smoothstep(a.x, a.y, b.yzw));";
  const std::string pw = "fragColor = vec4(pow(a.x, b.x));";
  const std::string lg = "fragColor = vec4(log(a.xyz), log(a.w));";
  const std::string lg2 = "fragColor = vec4(log2(a.xyz), log2(a.w));";
  const std::vector<ProbeRow> rows = {
      // smoothstep: equal edges are a step at the edge; the formula also holds for reversed edges.
      {"smoothstep, equal edges", ss, {0.3f, 0.3f}, {0.29f, 0.3f, 0.31f, -5.0f}, {0, 1, 1, 0}},
      {"smoothstep, equal edges at 0", ss, {0, 0}, {-1e-7f, 0.0f, 1e-7f, 1.0f}, {0, 1, 1, 1}},
      {"smoothstep, ordinary", ss, {0, 1}, {0.25f, -1.0f, 0.5f, 2.0f}, {0.15625f, 0, 0.5f, 1}},
      {"smoothstep, reversed edges", ss, {1, 0}, {0.25f, -1.0f, 0.5f, 2.0f}, {0.84375f, 1, 0.5f, 0}},
      {"smoothstep, vector edges", "fragColor = smoothstep(a, a + vec4(0.0, 0.0, 2.0, 0.0), b);",
       {0.1f, 0.5f, -1.0f, -2.0f}, {0.1f, 0.49f, 0.0f, -3.0f}, {1, 0, 0.5f, 0}},
      {"smoothstep, vec3 edges and float edges over vec2",
       "fragColor = vec4(smoothstep(a.xyz, a.xyz, b.xyz), smoothstep(a.w, a.w, b.ww).y);",
       {0.5f, 0.5f, -1.0f, 0.2f}, {0.4f, 0.5f, -0.5f, 0.1f}, {0, 1, 1, 0}},
      {"smoothstep, vec2 edges and float edges over vec3",
       "fragColor = vec4(smoothstep(a.xy, a.xy, b.xy), smoothstep(a.z, a.z, b.zww).xy);",
       {0.7f, 0.7f, 0.2f, 0.0f}, {0.7f, 0.69f, 0.2f, 0.1f}, {1, 0, 1, 0}},
      // normalize: a zero vector has no direction; vec3 falls back to the viewer's axis.
      {"normalize, zero vec2", "fragColor = vec4(normalize(a.xy), normalize(b.xy));",
       {0, 0}, {3, -4}, {0, 0, 0.6f, -0.8f}},
      {"normalize, zero vec3", "fragColor = vec4(normalize(a.xyz), 0.0);", {0, 0, 0}, {}, {0, 0, 1, 0}},
      {"normalize, vec3", "fragColor = vec4(normalize(a.xyz), 0.0);", {1, -2, 2}, {},
       {1.0f / 3, -2.0f / 3, 2.0f / 3, 0}},
      {"normalize, zero vec4", "fragColor = normalize(a);", {0, 0, 0, 0}, {}, {0, 0, 0, 0}},
      {"normalize, vec4", "fragColor = normalize(a);", {1, -1, 1, 1}, {}, {0.5f, -0.5f, 0.5f, 0.5f}},
      // pow: x below 1e-30 counts as 1e-30.
      {"pow of a negative base", pw, {-2}, {-0.01f}, Vec4{pow1e30, pow1e30, pow1e30, pow1e30}, 1e-4f},
      {"pow of a negative base, positive exponent", pw, {-2}, {2}, {0, 0, 0, 0}},
      {"pow of zero, exponent 0", pw, {-1}, {0}, {1, 1, 1, 1}},
      {"pow of zero", pw, {0}, {0.5f}, {1e-15f, 1e-15f, 1e-15f, 1e-15f}, 1e-4f},
      {"pow, ordinary", pw, {2}, {3}, {8, 8, 8, 8}, 1e-5f},
      {"pow, vec2", "fragColor = vec4(pow(a.xy, b.xy), 0.0, 0.0);", {-3, 9}, {-0.01f, 0.5f},
       {pow1e30, 3, 0, 0}, 1e-4f},
      {"pow, vec3", "fragColor = vec4(pow(a.xyz, b.xyz), 0.0);", {-3, 0, 4}, {-0.01f, 0.5f, 0.5f},
       {pow1e30, 1e-15f, 2, 0}, 1e-4f},
      {"pow, vec4", "fragColor = pow(a, b);", {-1, 4, -0.5f, 2}, {-0.01f, 0.5f, 0, 3},
       {pow1e30, 2, 1, 8}, 1e-4f},
      // sqrt: negatives give 0.
      {"sqrt, every size",
       "fragColor = vec4(sqrt(a.x), sqrt(a.xy).y, sqrt(a.xyz).z, sqrt(a).w) + vec4(0.0, sqrt(b.xyz).x, 0.0, 0.0);",
       {-4, 9, 0.25f, -1e-30f}, {-1}, {0, 3, 0.5f, 0}},
      // log and log2: arguments below 1e-30 count as 1e-30, so the result stays finite.
      {"log of zero and negatives", lg, {0, -1, std::exp(1.0f), 0}, {}, {log1e30, log1e30, 1, log1e30}, 1e-4f},
      {"log, ordinary", lg, {1, 0.5f, 4, std::exp(2.0f)}, {}, {0, std::log(0.5f), std::log(4.0f), 2}, 1e-4f},
      {"log2 of zero and negatives", lg2, {0, -5, 8, -2}, {}, {log2of1e30, log2of1e30, 3, log2of1e30}, 1e-4f},
      {"log2, ordinary", lg2, {1, 0.5f, 4, 1024}, {}, {0, -1, 2, 10}, 1e-4f},
      // atan: (0, 0) has no angle.
      {"atan of the origin", "fragColor = vec4(atan(a.x, a.y), atan(a.z, a.w), atan(b.x), 0.0);",
       {0, 0, 1e-21f, -1e-21f}, {1}, {0, 0, kPi / 4, 0}, 1e-5f},
      {"atan, ordinary", "fragColor = vec4(atan(a.x, a.y), atan(a.z, a.w), atan(b.x), 0.0);",
       {1, 1, 0, -1}, {-1}, {kPi / 4, kPi, -kPi / 4, 0}, 1e-5f},
      {"atan just above the guard", "fragColor = vec4(atan(a.x, a.y), atan(a.z, a.w), atan(b.x), 0.0);",
       {1e-19f, 0, 0, -2e-19f}, {0}, {kPi / 2, kPi, 0, 0}, 1e-5f},
  };
  zultest::CheckRows(rows);
}

// ---------------------------------------------------------------------------------------------
// The wrapper main, compiled as the kit compiles an effect.

std::string KitProgramText(const std::string& assembled) {
  return kit::KitShaderHeader(zultest::PreludeParams()) + assembled;
}

zultest::Texture Constant(Vec4 v) { return zultest::Texture(Image(2, 2, v), GL_RGBA32F); }

class WrapperGpuTest : public zultest::GpuTest {
 protected:
  static constexpr int kW = 16;
  static constexpr int kH = 8;
  static constexpr float kMaxU = 0.75f;
  static constexpr float kMaxV = 0.5f;

  // The kit's interpolated texture coordinate at the centre of pixel (x, y).
  static float IU(int x) { return (static_cast<float>(x) + 0.5f) / kW * kMaxU; }
  static float IV(int y) { return (static_cast<float>(y) + 0.5f) / kH * kMaxV; }
};

// An effect that shows its own texture coordinate: the wrapper's displacement is then the
// difference from the kit's coordinate, the same at every pixel for a uniform spring field.
TEST_F(WrapperGpuTest, GenericInertiaShiftsTheWholeEffect) {
  const char kShowUV[] = "void main() { fragColor = vec4(i_uv, 0.0, 1.0); }\n";
  zul::AssemblySwitches sw;
  sw.genericInertia = zul::UsesGenericInertia(kShowUV);
  ASSERT_TRUE(sw.genericInertia);
  const zultest::Program program(kit::kEffectVertexShader,
                                 KitProgramText(zul::AssembleEffect(kShowUV, sw).main));
  ASSERT_TRUE(program.Ok()) << program.Log();

  // The spring field holds the displacement in ba; the low-passed field (large outputs) in rg.
  struct Case {
    const char* name;
    float inertia;
    float pre;  // fxInertiaPre
    float springX, springY;
    float lowX, lowY;
    float wantX, wantY;  // displacement in uv, Inertia included
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // smoothstep(0.0015, 0.005, 0.003) of a displacement of 0.003, which is below the limit.
  const float ramp = zultest::Smoothstep(0.0015f, 0.005f, 0.003f);
  const Case cases[] = {
      {"Inertia 0 leaves the coordinate", 0, 0, 0.1f, 0.05f, 0, 0, 0, 0},
      {"Inertia 0 reads no spring data", 0, 0, nan, nan, 0, 0, 0, 0},
      {"Inertia 0 ignores the low-passed field", 0, 1, 0, 0, 0.1f, 0, 0, 0},
      {"a body at rest (0.001) does not move", 1, 0, 0.0006f, 0.0008f, 0, 0, 0, 0},
      {"a long displacement is limited to 0.02", 1, 0, 0.1f, 0, 0, 0, 0.02f, 0},
      {"the limit keeps the direction, times Inertia", 2, 0, 0.06f, -0.08f, 0, 0, 0.024f, -0.032f},
      {"within the rest ramp", 1, 0, 0.003f, 0, 0, 0, 0.003f * ramp, 0},
      {"large outputs read the low-passed field", 1, 1, 0, 0, -0.1f, 0, -0.02f, 0},
      {"large outputs ignore the spring field", 0.5f, 1, 0.1f, 0.1f, 0, 0.01f, 0, 0.005f},
  };
  const zultest::Target target(kW, kH, GL_RGBA32F);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const zultest::Texture phys = Constant({0.3f, -0.2f, c.springX, c.springY});
    // The taps read the displacement from the two-channel copy the physics pass writes.
    const zultest::Texture disp = Constant({c.springX, c.springY, 0, 0});
    const zultest::Texture low = Constant({c.lowX, c.lowY, 0, 0});
    ASSERT_TRUE(zultest::RunPass(program, target,
                                 {{"physField", phys.Id()},
                                  {"inertiaDisp", disp.Id()},
                                  {"inertiaField", low.Id()}},
                                 {{"maxUV", kMaxU, kMaxV},
                                  {"resolution", float{kW}, float{kH}},
                                  {"Inertia", c.inertia},
                                  {"fxInertiaPre", c.pre}},
                                 zultest::Names::kMayBeMissing));
    Image want(kW, kH);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        want.Set(x, y, {IU(x) - c.wantX * kMaxU, IV(y) - c.wantY * kMaxV, 0, 1});
      }
    }
    EXPECT_TRUE(zultest::ImagesNear(target.Read(), want, 2e-6f, 1e-5f));
  }
}

// Over a spring field that varies within the tap disc, so that where the nine taps fall and how
// much each weighs both matter: the wrapper's own mean (ordinary outputs) is the mean the inertia
// low-pass computes for large outputs. Drawn at the field's own size, each pixel of the
// per-pixel path shows what the low-passed path shows there.
TEST_F(WrapperGpuTest, PerPixelInertiaIsTheLowPassedDisplacement) {
  constexpr int kFW = 48, kFH = 27;
  const char kShowUV[] = "void main() { fragColor = vec4(i_uv, 0.0, 1.0); }\n";
  zul::AssemblySwitches sw;
  sw.genericInertia = true;
  const zultest::Program wrapper(kit::kEffectVertexShader,
                                 KitProgramText(zul::AssembleEffect(kShowUV, sw).main));
  const zultest::Program lowPass(zul::glsl::inertia_lowpass_frag);
  ASSERT_TRUE(wrapper.Ok()) << wrapper.Log();

  Image spring(kFW, kFH);
  for (int y = 0; y < kFH; ++y) {
    for (int x = 0; x < kFW; ++x) {
      const float u = spring.U(x), v = spring.V(y);
      spring.Set(x, y, {0.3f, -0.2f, 0.012f * std::sin(40.0f * u + 10.0f * v) + 0.006f,
                        0.012f * std::cos(30.0f * v - 20.0f * u) - 0.004f});
    }
  }
  const zultest::Texture phys(spring, GL_RGBA32F);
  Image springCopy(kFW, kFH);  // the displacement in rg, as the taps read it
  for (int y = 0; y < kFH; ++y) {
    for (int x = 0; x < kFW; ++x) {
      springCopy.Set(x, y, {spring.At(x, y).b, spring.At(x, y).a, 0, 0});
    }
  }
  const zultest::Texture disp(springCopy, GL_RGBA32F);
  const zultest::Target low(kFW, kFH, GL_RGBA32F);
  ASSERT_TRUE(zultest::RunPass(lowPass, low, {{"physTex", phys.Id()}},
                               {{"aspYX", float{kFH} / float{kFW}}}));
  Image drawn[2];
  for (int pre = 0; pre < 2; ++pre) {
    const zultest::Target target(kFW, kFH, GL_RGBA32F);
    ASSERT_TRUE(zultest::RunPass(wrapper, target,
                                 {{"physField", phys.Id()},
                                  {"inertiaDisp", disp.Id()},
                                  {"inertiaField", low.TextureId()}},
                                 {{"maxUV", 1.0f, 1.0f},
                                  {"resolution", float{kFW}, float{kFH}},
                                  {"Inertia", 1.0f},
                                  {"fxInertiaPre", static_cast<float>(pre)}},
                                 zultest::Names::kMayBeMissing));
    drawn[pre] = target.Read();
  }
  // The field moves the picture by different amounts at different places.
  float least = 1.0f, most = 0.0f;
  for (int y = 0; y < kFH; ++y) {
    for (int x = 0; x < kFW; ++x) {
      const float shift = std::fabs(drawn[0].At(x, y).r - drawn[0].U(x));
      least = std::min(least, shift);
      most = std::max(most, shift);
    }
  }
  EXPECT_GT(most - least, 0.005f);
  EXPECT_TRUE(zultest::ImagesNear(drawn[0], drawn[1], 1e-6f, 0.0f));
}

// The steps after the effect: studio 3D (here its drop shadow, which has a closed form over a
// full wide mask) and the motion-only reveal.
TEST_F(WrapperGpuTest, StudioAndRevealStepsFollowTheirParameters) {
  const char kFlat[] = "uniform vec4 probeColour;\nvoid main() { fragColor = probeColour; }\n";
  zul::AssemblySwitches sw;
  sw.make3D = true;
  sw.motionReveal = true;
  const zultest::Program program(kit::kEffectVertexShader,
                                 KitProgramText(zul::AssembleEffect(kFlat, sw).main));
  ASSERT_TRUE(program.Ok()) << program.Log();

  const Vec4 effect = {0.1f, 0.2f, 0.3f, 0.5f};
  const Vec4 source = {0.4f, 0.3f, 0.2f, 0.8f};
  const Vec4 half = (effect + source) * 0.5f;
  // Over a full wide mask both shadow terms are at their maximum: sh = 0.55 + 0.35.
  struct Case {
    const char* name;
    float studio, motionMode, motion, reveal;
    Vec4 colour;  // what the effect writes
    Vec4 want;
  };
  const Case cases[] = {
      {"everything off", 0, 0, 1, 0, effect, effect},
      {"Studio_3D at its threshold", 0.001f, 0, 1, 0, effect, effect},
      {"studio shadow of a transparent effect", 1, 0, 1, 0, {}, {0, 0, 0, 0.9f * 0.7f}},
      {"studio shadow scales with Studio_3D", 0.5f, 0, 1, 0, {}, {0, 0, 0, 0.9f * 0.35f}},
      {"reveal where nothing moves shows the input", 0, 1, 1, 0, effect, source},
      {"reveal where it moves shows the effect", 0, 1, 1, 1, effect, effect},
      {"reveal halfway up the motion ramp", 0, 1, 1, 0.26f, effect, half},
      {"Motion 0.5 keeps half of the effect", 0, 1, 0.5f, 0, effect, half},
      {"Motion at its threshold", 0, 1, 0.001f, 0, effect, effect},
      {"Motion_Mode off", 0, 0, 1, 0, effect, effect},
  };
  const zultest::Texture input = Constant(source);
  const zultest::Texture mask = Constant({1, 1, 1, 0.5f});
  const zultest::Texture still = Constant({0, 0, 0, 0});
  const zultest::Target target(kW, kH, GL_RGBA32F);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const zultest::Texture reveal = Constant({c.reveal, 0, 0, 0});
    ASSERT_TRUE(zultest::RunPass(
        program, target,
        {{"inputTexture", input.Id()}, {"maskField", mask.Id()}, {"physField", still.Id()},
         {"revealField", reveal.Id()}},
        {{"maxUV", kMaxU, kMaxV},
         {"resolution", float{kW}, float{kH}},
         {"fieldTexel", 1.0f / 480, 1.0f / 270},
         {"Studio_3D", c.studio},
         {"Motion_Mode", c.motionMode},
         {"Motion", c.motion},
         {"probeColour", c.colour.r, c.colour.g, c.colour.b, c.colour.a}},
        zultest::Names::kMayBeMissing));
    EXPECT_TRUE(zultest::ImagesNear(target.Read(), Image(kW, kH, c.want), 1e-5f, 1e-5f));
  }
}

// Every program text that the framework assembles compiles and links with the effect vertex
// shader: the ripple's, and those of a small effect under every combination of the wrapper
// switches with its pre and state variants.
TEST(AssembledProgramsGpuTest, CompileAndLink) {
  std::string error;
  ASSERT_TRUE(zultest::MakeContextCurrent(&error)) << error;

  const zul::QIRA_Ripple ripple;
  const std::string header = kit::KitShaderHeader(ripple.Params());
  for (const std::string* text : {&ripple.FragmentCode(), &ripple.PreSource(), &ripple.StateSource()}) {
    if (text->empty()) continue;
    const zultest::Program program(kit::kEffectVertexShader, header + *text);
    EXPECT_TRUE(program.Ok()) << program.Log();
  }
  EXPECT_FALSE(ripple.FragmentCode().empty());

  const char kSmall[] = R"(
vec4 fxPre(vec2 uv) { return vec4(fbm2(uv * 4.0), fbm3(vec3(uv, time)), hash22(uv)); }
vec4 fxState(vec2 uv) { return max(stateAt(uv) * exp(-stateDt), preCell(uv) + echoAt(2, uv)); }
void main()
{
    vec2 uv = i_uv / maxUV;
    vec4 c = vol3DPM(srcPM(uv), uv, 0.5);
    fragColor = safePM(over(rimTube3(uv, 0.5, vec3(0.1), vec3(0.9), vec3(1.0), 0.5, 0.0, 0.3), c));
}
)";
  for (int bits = 0; bits < 8; ++bits) {
    zul::AssemblySwitches sw;
    sw.genericInertia = (bits & 1) != 0;
    sw.make3D = (bits & 2) != 0;
    sw.motionReveal = (bits & 4) != 0;
    sw.pre = true;
    sw.state = true;
    SCOPED_TRACE("switches " + std::to_string(bits));
    const zul::AssembledSources sources = zul::AssembleEffect(kSmall, sw);
    for (const std::string* text : {&sources.main, &sources.pre, &sources.state}) {
      const zultest::Program program(kit::kEffectVertexShader, KitProgramText(*text));
      EXPECT_TRUE(program.Ok()) << program.Log();
    }
  }
}

}  // namespace
