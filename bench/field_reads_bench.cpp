// Texture-read cost of the physics pass and of the main pass's nine inertia taps, each read
// from the four-channel (RGBA16F) fields and from the copies that the frame uses (RG16F, and
// the RGBA16F pair at the physics window's centres). The variants run interleaved, round after round, so that a busy machine slows all of
// them alike; the minimum over the rounds is the steadiest figure.
//   zul_bench_field_reads [--rounds N] [--passes N] [--size WxH]
// --size is the main pass's output (the taps); the physics runs at 480 × 270.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "framework/pass.h"
#include "framework/render_target.h"
#include "framework/shader_assembly.h"
#include "kit/screen_quad.h"
#include "kit/shader.h"
#include "tools/host/gl_context.h"
#include "tools/host/switches.h"
#include "zul_glsl.h"

namespace {

using Clock = std::chrono::steady_clock;
using zulhost::Median;

constexpr uint32_t kFieldW = 480;
constexpr uint32_t kFieldH = 270;

// A textured soft disc in g and a, as the smoothed field holds a performer; small random
// velocities, displacements and spring velocities for the physics members.
void Fill(const zul::RenderTarget& t, int kind) {
  std::vector<float> data(static_cast<size_t>(t.width) * t.height * 4);
  // Each kind has its own fixed seed, so the fields differ from one another but repeat from run to
  // run.
  std::mt19937 rng(static_cast<unsigned>(kind) + 1u);
  std::uniform_real_distribution<float> sym(-1.0f, 1.0f);
  for (uint32_t y = 0; y < t.height; ++y) {
    for (uint32_t x = 0; x < t.width; ++x) {
      float* p = &data[(static_cast<size_t>(y) * t.width + x) * 4];
      const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(t.width);
      const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(t.height);
      // 0.5625 is 9 / 16, which makes the distance equal in both directions on a 480 x 270 field;
      // r is in units of the field's width.
      const float r = std::hypot(u - 0.5f, (v - 0.5f) * 0.5625f);
      // Full inside r = 0.15, zero from r = 0.35 on, and linear between: r = 0.25 gives 0.5.
      const float mask = 1.0f - std::clamp((r - 0.15f) / 0.2f, 0.0f, 1.0f);
      if (kind == 0) {
        p[0] = p[1] = p[2] = mask;
        // The sine varies the fourth channel between 0.2 and 0.8 of the mask, so it isn't flat
        // inside the disc.
        p[3] = mask * (0.5f + 0.3f * std::sin(40.0f * u + 17.0f * v));
      } else {
        p[0] = 0.3f * sym(rng);
        p[1] = 0.3f * sym(rng);
        // Kind 2 carries the mask in its last two channels; kind 1 has small signed values there,
        // which the nine taps later read as displacement.
        p[2] = kind == 2 ? mask : 0.02f * sym(rng);
        p[3] = kind == 2 ? 0.4f * mask : 0.02f * sym(rng);
      }
    }
  }
  glBindTexture(GL_TEXTURE_2D, t.texture);
  // Overwrites the storage that Create made, so the target must exist already; GL converts the
  // floats to the texture's own format.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(t.width),
                  static_cast<GLsizei>(t.height), GL_RGBA, GL_FLOAT, data.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

// The nine taps of the wrapper, reading the displacement from physField's ba (0) or from the
// two-channel copy (1).
const char kTapsText[] = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D physField;
uniform sampler2D inertiaDisp;
uniform vec2 resolution;
vec2 tap(vec2 p) {
#if RG
  return texture(inertiaDisp, clamp(p, 0.0, 1.0)).rg;
#else
  return texture(physField, clamp(p, 0.0, 1.0)).ba;
#endif
}
void main() {
  vec2 sum = vec2(0.0);
  float wsum = 0.0;
  for (int k = 0; k < 9; k++) {
    float an = 2.39996 * float(k);
    float r = k == 0 ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
    vec2 off = vec2(cos(an) * r * resolution.y / resolution.x, sin(an) * r);
    float w = k == 0 ? 2.0 : 1.0;
    sum += w * tap(uv + off);
    wsum += w;
  }
  fragColor = vec4(sum / wsum * 20.0 + 0.5, 0.0, 1.0);
}
)";

// The constructor lets emplace_back build an entry from a name and a lambda, with ms starting
// empty. The lambdas in main capture by reference, so the shaders, targets and quad they use must
// outlive the calls to run.
struct Variant {
  Variant(const char* n, std::function<void()> f) : name(n), run(std::move(f)) {}
  const char* name;
  std::function<void()> run;
  std::vector<double> ms;
};

}  // namespace

int main(int argc, char** argv) {
  int rounds = 12;
  int passes = 10;
  int outW = 1920, outH = 1080;
  // Arguments are taken in pairs of name and value, so an unknown name is passed over together
  // with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--passes") == 0) passes = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--size") == 0) {
      if (std::sscanf(argv[i + 1], "%dx%d", &outW, &outH) != 2) return 2;
    }
  }
  std::string error;
  // Comes before any shader, target or quad, since their creation needs a current OpenGL context.
  auto context = zulhost::GlContext::Create(false, &error);
  if (!context) {
    std::fprintf(stderr, "no GL context: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s\n", context->Describe().c_str());

  kit::ScreenQuad quad;
  kit::Shader physics4, physics2, copy, taps4, taps2;
  const char* vs = kit::kQuadVertexShader;
  const std::string physicsText = zul::glsl::physics_frag;
  // The same physics source is compiled twice, and the define alone selects the reads from the
  // copies. It has to follow the #version line, which GLSL requires to come before any other
  // statement.
  const std::string copiesText = zul::WithLineAfterVersion(physicsText, "#define FX_RG_COPIES 1");
  bool ok = quad.Initialise() && physics4.Compile(vs, physicsText) &&
            physics2.Compile(vs, copiesText) &&
            copy.Compile(vs, zul::glsl::signal_copy_frag) &&
            taps4.Compile(vs, zul::WithLineAfterVersion(kTapsText, "#define RG 0")) &&
            taps2.Compile(vs, zul::WithLineAfterVersion(kTapsText, "#define RG 1"));

  // Inputs and outputs are separate textures, because sampling a texture while drawing into it is
  // undefined. The physics results in physOut and physVOut are never fed back, so each pass works
  // on the same phys and physV however many rounds run.
  zul::RenderTarget field, phys, physV, physOut, physVOut, sig, pair, prevSig, sigOut, disp;
  zul::RenderTarget picture;
  ok = ok && field.Create(kFieldW, kFieldH, GL_RGBA16F) &&
       phys.Create(kFieldW, kFieldH, GL_RGBA16F) && physV.Create(kFieldW, kFieldH, GL_RGBA16F) &&
       physOut.Create(kFieldW, kFieldH, GL_RGBA16F) &&
       physVOut.Create(kFieldW, kFieldH, GL_RGBA16F) && sig.Create(kFieldW, kFieldH, GL_RG16F) &&
       pair.Create(kFieldW, kFieldH, GL_RGBA16F) &&
       prevSig.Create(kFieldW, kFieldH, GL_RG16F) && sigOut.Create(kFieldW, kFieldH, GL_RG16F) &&
       disp.Create(kFieldW, kFieldH, GL_RG16F) &&
       picture.Create(static_cast<uint32_t>(outW), static_cast<uint32_t>(outH), GL_RGBA8);
  // Both physics variants write physVOut and physOut; out4 adds sigOut and disp, so the time of
  // the variant with copies includes writing two more targets.
  zul::MultiTarget out2, out4, copies;
  ok = ok && out2.Create({&physVOut, &physOut}) && copies.Create({&sig, &pair}) &&
       out4.Create({&physVOut, &physOut, &sigOut, &disp});
  if (!ok) {
    std::fprintf(stderr, "set-up failed\n");
    return 1;
  }
  Fill(field, 0);
  Fill(phys, 1);
  Fill(physV, 2);
  // The copies hold what the frame would give them (the signal copy pass's first output is
  // the previous signal here, as good as any for timing).
  const auto none = [](const kit::Shader&) {};
  // The copy program drawn into a single target. prevSig has to be filled before copyPass, which
  // reads it.
  zul::RunPass(copy, prevSig, {{"fieldTex", field.texture}, {"prevSigTex", sig.texture}}, quad,
               none);
  // The same program fed with phys instead of field gives disp its first contents.
  zul::RunPass(copy, disp, {{"fieldTex", phys.texture}, {"prevSigTex", sig.texture}}, quad, none);
  // Fills sig and pair in one pass. It is kept as a lambda because it serves both as set-up and as
  // a timed variant.
  const auto copyPass = [&] {
    zul::RunPass(copy, copies, {{"fieldTex", field.texture}, {"prevSigTex", prevSig.texture}},
                 quad, none);
  };
  // Needed here because the physics variant with copies reads sig and pair and runs before the
  // copy variant in the list.
  copyPass();

  // One texel is 1/480 by 1/270 of the field. The time step is a constant 1/60 s rather than
  // measured time, so the passes being compared get equal input.
  const auto physicsUniforms = [](const kit::Shader& p) {
    p.Set("fieldTexel", 1.0f / kFieldW, 1.0f / kFieldH);
    p.Set("dt", 1.0f / 60.0f);
    p.Set("warm", 1.0f);
    p.Set("inertia", 1.0f);
  };
  // The taps scale their horizontal offset by height / width to stay on a circle in pixels: at
  // 1920 x 1080 the outermost radius of 0.04 is 43.2 pixels both ways (0.04 * 1080, and 0.04 *
  // 0.5625 * 1920).
  const auto tapUniforms = [&](const kit::Shader& p) {
    p.Set("resolution", static_cast<float>(outW), static_cast<float>(outH));
  };
  std::vector<Variant> variants;
  variants.emplace_back("physics, RGBA16F reads", [&] {
                        zul::RunPass(physics4, out2,
                                     {{"fieldTex", field.texture},
                                      {"physTex", phys.texture},
                                      {"physVTex", physV.texture}},
                                     quad, physicsUniforms);
                      });
  // Reads sig and pair in place of the four-channel field, while physTex and physVTex stay as they
  // were. The cost of making the copies is not in this figure: add the next variant's to compare
  // with the first. At 0.6 ms here and 0.3 ms for the copy, the total of 0.9 ms would beat 1.0 ms
  // for the plain reads.
  variants.emplace_back("physics, copies (pass only)", [&] {
                        zul::RunPass(physics2, out4,
                                     {{"sigTex", sig.texture},
                                      {"pairTex", pair.texture},
                                      {"physTex", phys.texture},
                                      {"physVTex", physV.texture}},
                                     quad, physicsUniforms);
                      });
  variants.emplace_back("signal copy pass (both copies)", copyPass);
  // Both tap variants draw the whole output picture with nine reads per pixel, about 18.7 million
  // reads a pass at 1920 x 1080, so the texture reads outweigh the set-up of the pass.
  variants.emplace_back("nine taps, RGBA16F .ba", [&] {
                        zul::RunPass(taps4, picture, {{"physField", phys.texture}}, quad,
                                     tapUniforms);
                      });
  variants.emplace_back("nine taps, RG16F copy", [&] {
                        zul::RunPass(taps2, picture, {{"inertiaDisp", disp.texture}}, quad,
                                     tapUniforms);
                      });

  for (Variant& v : variants) v.run();  // first use compiles the driver's variant
  for (int r = 0; r < rounds; ++r) {
    for (Variant& v : variants) {
      // Waits for the work of the variant before, which would otherwise be charged to this one.
      // The second glFinish holds the clock until the GPU is done, since the draw calls themselves
      // may return early.
      glFinish();
      const auto start = Clock::now();
      for (int p = 0; p < passes; ++p) v.run();
      glFinish();
      // Stores the mean of the batch: ten passes in 25 ms count as 2.5 ms. Batching keeps the cost
      // of the glFinish pair small against the passes.
      v.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() /
                     passes);
    }
  }
  std::printf("ms per pass over %d rounds of %d passes (taps at %d x %d):\n", rounds, passes, outW,
              outH);
  for (const Variant& v : variants) {
    // The rounds are clamped to at least 1, so ms holds a value and the minimum can be
    // dereferenced.
    std::printf("  %-36s min %8.3f  median %8.3f\n", v.name,
                *std::min_element(v.ms.begin(), v.ms.end()), Median(v.ms));
  }

  // Released by hand while the context still lives; it is a local of main and goes only on return.
  for (kit::Shader* s : {&physics4, &physics2, &copy, &taps4, &taps2}) s->Release();
  for (zul::RenderTarget* t : {&field, &phys, &physV, &physOut, &physVOut, &sig, &pair, &prevSig,
                               &sigOut, &disp, &picture}) {
    t->Release();
  }
  out2.Release();
  out4.Release();
  copies.Release();
  quad.Release();
  return 0;
}
