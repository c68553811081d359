// The prelude's functions evaluated on the GPU, inside a program assembled as an effect's is,
// against CPU values: hashes and noises, colour and output helpers, texture accessors,
// coordinates, the person mask and the relighting helpers.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "framework/shaders/prelude_probe.h"

namespace {

using zultest::Binding;
using zultest::Clamp;
using zultest::Image;
using zultest::ProbeRow;
using zultest::Smoothstep;
using zultest::Texture;
using zultest::Uniform;
using zultest::Vec4;

constexpr float kPi = 3.14159265358979f;

// Adds nothing to GpuTest; it gives these tests a suite name of their own.
class PreludeGpuTest : public zultest::GpuTest {};

// The fixed seed makes the image repeatable. Every channel is drawn independently, alpha included,
// so the colour may exceed alpha; callers that need premultiplied colour must convert it
// themselves.
Image RandomImage(int width, int height, unsigned seed, float lo = 0.0f, float hi = 1.0f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> value(lo, hi);
  Image image(width, height);
  for (float& v : image.Data()) v = value(rng);
  return image;
}

// The 32-bit float format keeps negative values and values above 1, and avoids the rounding an
// 8-bit texture would add to the comparisons.
Texture FloatTexture(const Image& image) { return Texture(image, GL_RGBA32F); }
// With four equal texels, a sample inside the texture gives the same value whatever the filtering.
Texture Constant(Vec4 v) { return FloatTexture(Image(2, 2, v)); }

// ---------------------------------------------------------------------------------------------
// Hashes, in float arithmetic as the GPU does them.

float Fract(float x) { return x - std::floor(x); }

// The hashes end in fract of a product in the thousands, computed from a dot product that the
// GPU may round (or fuse) differently: a few units in the last place of that product. Each CPU
// hash also gives that allowance, 8 units in the last place of its largest final product.
float Ulps8(float x) {
  // For a product of 3000 neighbouring floats lie 2^-12 apart, so the allowance is 8 / 4096, about
  // 0.002. Taking the magnitude first makes the step upwards work for negative products as well.
  const float m = std::fabs(x);
  return 8.0f * (std::nextafter(m, std::numeric_limits<float>::infinity()) - m);
}

// After the first fract p is below 1, so the next line leaves it below 34.33 and the last one
// below about 2357. The tolerance has to be taken from that product before fract discards its
// size.
float Hash11(float p, float* tol) {
  p = Fract(p * 0.1031f);
  p *= p + 33.33f;
  p *= p + p;
  *tol = Ulps8(p);
  return Fract(p);
}

float Hash21(float x, float y, float* tol) {
  float q[3] = {Fract(x * 0.1031f), Fract(y * 0.1031f), Fract(x * 0.1031f)};
  // The dot product uses the three original components, so it must be finished before the loop
  // below adds it to each of them.
  const float d = q[0] * (q[1] + 33.33f) + q[1] * (q[2] + 33.33f) + q[2] * (q[0] + 33.33f);
  for (float& c : q) c += d;
  const float last = (q[0] + q[1]) * q[2];
  *tol = Ulps8(last);
  return Fract(last);
}

// hash22 and hash32 share their start; they differ in the dot product's swizzle.
void Hash2x(float x, float y, bool hash32, float out[3], float* tol) {
  // The three scales differ slightly, so the first and third components differ even though both
  // come from x.
  float q[3] = {Fract(x * 0.1031f), Fract(y * 0.1030f), Fract(x * 0.0973f)};
  // In swizzle terms, hash32 multiplies q by q.yxz + 33.33 and hash22 by q.yzx + 33.33.
  const float d = hash32 ? q[0] * (q[1] + 33.33f) + q[1] * (q[0] + 33.33f) + q[2] * (q[2] + 33.33f)
                         : q[0] * (q[1] + 33.33f) + q[1] * (q[2] + 33.33f) + q[2] * (q[0] + 33.33f);
  for (float& c : q) c += d;
  const float last[3] = {(q[0] + q[1]) * q[2], (q[0] + q[2]) * q[1], (q[1] + q[2]) * q[0]};
  *tol = 0;
  // The single tolerance is the largest of the three. For hash22 that includes the third product,
  // whose result the caller does not use, so the allowance can be slightly wider than its two
  // outputs need.
  for (int i = 0; i < 3; ++i) {
    out[i] = Fract(last[i]);
    *tol = std::max(*tol, Ulps8(last[i]));
  }
}

// Hashes the four corners of the lattice cell around the point and blends them, first along x and
// then along y. The blend is a weighted average, so its error is bounded by the worst corner's
// tolerance; the extra 1e-5 covers the blending arithmetic.
float ValueNoise(float x, float y, float* tol) {
  const float ix = std::floor(x), iy = std::floor(y);
  const float fx = x - ix, fy = y - iy;
  // The fade has zero slope at both ends of the cell, so neighbouring cells join smoothly. A
  // fraction of 0.25 becomes 0.0625 * 2.5 = 0.15625.
  const float ux = fx * fx * (3.0f - 2.0f * fx), uy = fy * fy * (3.0f - 2.0f * fy);
  float t[4];
  const float h00 = Hash21(ix, iy, &t[0]), h10 = Hash21(ix + 1, iy, &t[1]);
  const float h01 = Hash21(ix, iy + 1, &t[2]), h11 = Hash21(ix + 1, iy + 1, &t[3]);
  *tol = std::max(std::max(t[0], t[1]), std::max(t[2], t[3])) + 1e-5f;
  return zultest::Mix(zultest::Mix(h00, h10, ux), zultest::Mix(h01, h11, ux), uy);
}

// Agreement is measured round the circle for the hashes (0.9999 and 0.0001 are neighbours).
// A wrong constant or swizzle agrees at a few per cent of the inputs at most.
TEST_F(PreludeGpuTest, HashesFollowTheirFormulasAndStayInRange) {
  // One fragment returns four floats, so the eight results of a position take two snippets. Their
  // rows are pushed as a pair, and the comparison below relies on that by stepping two rows at a
  // time.
  const std::string first = "fragColor = vec4(hash11(a.x), hash21(a.xy), hash22(a.xy));";
  const std::string second = "fragColor = vec4(hash32(a.xy), vnoise(a.xy * 0.37));";
  std::vector<ProbeRow> rows;
  // Integer lattice points (where vnoise reads them) and scattered fractional positions.
  for (int j = 0; j < 48; ++j) {
    for (int i = 0; i < 48; ++i) {
      // The lattice runs from -24 to 23 in x and from -7 to 40 in y, so floor and fract also meet
      // negative input.
      const Vec4 lattice = {static_cast<float>(i - 24), static_cast<float>(j - 7)};
      const Vec4 scattered = {(i - 24) * 3.71f + 0.123f + j * 0.019f, (j - 24) * 2.93f - 0.457f};
      for (const Vec4& p : {lattice, scattered}) {
        rows.push_back({"", first, p});
        rows.push_back({"", second, p});
      }
    }
  }
  Image got;
  ASSERT_TRUE(zultest::RunRows(zultest::MakeProbe({first, second}), rows, {}, {}, &got));

  const char* const names[] = {"hash11",   "hash21",   "hash22.x", "hash22.y",
                               "hash32.x", "hash32.y", "hash32.z", "vnoise"};
  int agree[8] = {}, total[8] = {};
  for (size_t k = 0; k < rows.size(); k += 2) {
    const float x = rows[k].a.r, y = rows[k].a.g;
    float h22[3], h32[3], tol[8];
    Hash2x(x, y, false, h22, &tol[2]);
    Hash2x(x, y, true, h32, &tol[4]);
    // Each Hash2x call reports one tolerance for all its components, so it is copied to the other
    // slots of that hash.
    tol[3] = tol[2];
    tol[5] = tol[6] = tol[4];
    // Building this array also fills tol[0], tol[1] and tol[7] through the calls' out parameters,
    // so it has to come before the tolerances are read.
    const float want[8] = {Hash11(x, &tol[0]), Hash21(x, y, &tol[1]), h22[0], h22[1],
                           h32[0], h32[1], h32[2], ValueNoise(x * 0.37f, y * 0.37f, &tol[7])};
    const Vec4 g0 = got.At(static_cast<int>(k), 0), g1 = got.At(static_cast<int>(k + 1), 0);
    const float gpu[8] = {g0.r, g0.g, g0.b, g0.a, g1.r, g1.g, g1.b, g1.a};
    for (int f = 0; f < 8; ++f) {
      // Written as two comparisons that must hold, so a NaN from the GPU fails here as well.
      ASSERT_TRUE(gpu[f] >= 0.0f && gpu[f] <= 1.0f)
          << names[f] << "(" << x << ", " << y << ") = " << gpu[f];
      const float d = std::fabs(gpu[f] - want[f]);
      // vnoise blends hashes, so it has no wrap-around.
      const float apart = f == 7 ? d : std::min(d, 1.0f - d);
      agree[f] += apart <= tol[f] + 1e-6f ? 1 : 0;
      ++total[f];
    }
  }
  // Integer division sets the bar: with 4608 positions 4561 must agree, which leaves room for 47
  // that rounding pushes across a wrap.
  for (int f = 0; f < 8; ++f) {
    EXPECT_GE(agree[f], total[f] * 99 / 100)
        << names[f] << ": " << agree[f] << " of " << total[f] << " agree with the CPU";
  }
}

// ---------------------------------------------------------------------------------------------
// Noise: simplex noise and the two fractal sums, against the published formulation in float.

float Mod289(float x) { return x - std::floor(x * (1.0f / 289.0f)) * 289.0f; }
// The reduction keeps this polynomial exact in float. The largest sum fed in is about 288 + 288 +
// 1 = 577, and 34 * 577^2 is about 11.3 million, below the 2^24 up to which a float holds every
// integer.
float Permute(float x) { return Mod289((x * 34.0f + 1.0f) * x); }

// 3D simplex noise as published for GLSL: the simplex cell from skewing by 1/3, corners ordered
// by the fractional coordinates, the mod-289 permutation polynomial over z, y, x, gradients from
// a 7 x 7 grid folded onto an octahedron and normalised, (0.6 - d^2)^4 falloff, scale 42.
float SimplexNoise(float vx, float vy, float vz) {
  const float v[3] = {vx, vy, vz};
  const float third = 1.0f / 3.0f, sixth = 1.0f / 6.0f;
  // Adding a third of the coordinate sum maps the simplex grid onto a cubic one, where floor finds
  // the cell. The point (0.6, 0.25, 0.65) has skew 0.5 and falls in cell (1, 0, 1).
  const float skew = vx * third + vy * third + vz * third;
  float cell[3], x0[3];
  for (int k = 0; k < 3; ++k) cell[k] = std::floor(v[k] + skew);
  // Takes the cell corner back to unskewed space. For cell (1, 0, 1) this is 1/3, so the example's
  // offset from the corner is about (-0.067, 0.583, -0.017).
  const float unskew = cell[0] * sixth + cell[1] * sixth + cell[2] * sixth;
  for (int k = 0; k < 3; ++k) x0[k] = v[k] - cell[k] + unskew;
  // The second and third corners: steps along the largest, then the two largest coordinates.
  float i1[3], i2[3];
  // Each axis is compared with its two neighbours; winning both puts it in i1, winning at least
  // one puts it in i2. The offset (-0.067, 0.583, -0.017) has y largest and z second, which gives
  // i1 = (0, 1, 0) and i2 = (0, 1, 1).
  for (int k = 0; k < 3; ++k) {
    const float g = x0[k] >= x0[(k + 1) % 3] ? 1.0f : 0.0f;       // step(x0.yzx, x0.xyz)
    const float l = x0[(k + 2) % 3] >= x0[k] ? 0.0f : 1.0f;       // (1 - g).zxy
    i1[k] = std::min(g, l);
    i2[k] = std::max(g, l);
  }
  float corner[4][3];
  // Every unit step on the skewed grid moves the corner by that step less 1/6 on all axes. One,
  // two and three steps therefore add back 1/6, 1/3 and 1/2, and for the last corner -1 + 1/2
  // gives the -0.5.
  for (int k = 0; k < 3; ++k) {
    corner[0][k] = x0[k];
    corner[1][k] = x0[k] - i1[k] + sixth;
    corner[2][k] = x0[k] - i2[k] + third;
    corner[3][k] = x0[k] - 0.5f;
  }
  float p[4];
  for (int c = 0; c < 4; ++c) {
    const float off[3] = {c == 0 ? 0.0f : c == 1 ? i1[0] : c == 2 ? i2[0] : 1.0f,
                          c == 0 ? 0.0f : c == 1 ? i1[1] : c == 2 ? i2[1] : 1.0f,
                          c == 0 ? 0.0f : c == 1 ? i1[2] : c == 2 ? i2[2] : 1.0f};
    // The axes are folded in from z through y to x, each result feeding the next. Another nesting
    // order would choose other gradients and so give a different noise.
    p[c] = Permute(Permute(Permute(Mod289(cell[2]) + off[2]) + Mod289(cell[1]) + off[1]) +
                   Mod289(cell[0]) + off[0]);
  }
  const float n7 = 0.142857142857f;
  float sum = 0.0f;
  for (int c = 0; c < 4; ++c) {
    // Reduces the hash modulo 49 and splits it into a column and a row of seven. For 60 this gives
    // j = 11, gx = 1 and gy = 4, hence x = -0.643, y = 0.214 and h = 0.143, which needs no
    // folding.
    const float j = p[c] - 49.0f * std::floor(p[c] * n7 * n7);
    const float gx = std::floor(j * n7);
    const float gy = std::floor(j - 7.0f * gx);
    float x = gx * (2.0f * n7) + (0.5f * n7 - 1.0f);
    float y = gy * (2.0f * n7) + (0.5f * n7 - 1.0f);
    const float h = 1.0f - std::fabs(x) - std::fabs(y);
    if (h <= 0.0f) {  // fold the lower half of the octahedron over
      // The added term is +1 for a negative x and -1 otherwise, so -0.643 would become 0.357. The
      // next line treats y the same way.
      x += (std::floor(x) * 2.0f + 1.0f) * -1.0f;
      y += (std::floor(y) * 2.0f + 1.0f) * -1.0f;
    }
    // A linear approximation of one over the gradient's length, close near a squared length of
    // 0.7, where it gives 1.195. An exact square root would return slightly different noise
    // values.
    const float norm = 1.79284291400159f - 0.85373472095314f * (x * x + y * y + h * h);
    const float* d = corner[c];
    // A corner at a squared distance of 0.6 or more contributes nothing. Without the clamp the
    // even power below would turn its negative difference into a positive weight.
    float m = std::max(0.6f - (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 0.0f);
    m *= m;
    sum += m * m * norm * (x * d[0] + y * d[1] + h * d[2]);
  }
  return 42.0f * sum;
}

// 0..1 fractal sums of the noises, stepping the coordinate after each octave.
float Fbm2(float x, float y, float* tol) {
  // Between octaves the position is turned by 0.5 radians, scaled by 2.03 and shifted, so the
  // lattices of the octaves do not line up.
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  float sum = 0.0f, amp = 0.5f;
  *tol = 0.0f;
  for (int o = 0; o < 5; ++o) {
    float t = 0.0f;
    sum += amp * ValueNoise(x, y, &t);
    *tol += amp * t;
    // Both rotated coordinates are computed from the old x and y before either one is overwritten.
    const float rx = c * x - s * y, ry = s * x + c * y;
    x = rx * 2.03f + 11.7f;
    y = ry * 2.03f + 11.7f;
    amp *= 0.5f;
  }
  *tol /= 0.96875f;
  // The five weights 0.5, 0.25, down to 0.03125 add up to 0.96875, so the division brings the sum
  // back to 0..1. The tolerance is weighted and scaled in the same way.
  return sum / 0.96875f;
}
// Simplex noise is signed, so after division by the four weights' total of 0.9375 the sum is
// mapped from -1..1 to 0..1. Unlike Fbm2 this one does not rotate between octaves.
float Fbm3(float x, float y, float z) {
  float sum = 0.0f, amp = 0.5f;
  for (int o = 0; o < 4; ++o) {
    sum += amp * SimplexNoise(x, y, z);
    x = x * 2.02f + 5.1f;
    y = y * 2.02f + 1.7f;
    z = z * 2.02f + 9.3f;
    amp *= 0.5f;
  }
  return 0.5f + 0.5f * sum / 0.9375f;
}

// Scattered positions, near the origin and far out (where the permutation wraps). As with the
// hashes, a floor of a rounded product may land on the other side on the GPU at a few positions;
// a wrong constant agrees almost nowhere.
TEST_F(PreludeGpuTest, NoisesFollowTheirFormulasAndStayInRange) {
  const std::string noise = "fragColor = vec4(snoise(a.xyz), fbm3(a.xyz), fbm2(a.xy), 0.0);";
  std::vector<ProbeRow> rows;
  for (int j = 0; j < 40; ++j) {
    for (int i = 0; i < 40; ++i) {
      // Every fifth diagonal of samples is moved by 317, which exceeds the period of 289. The
      // offset is added to x and subtracted from z, so the wrap is reached with both signs.
      const float far = (i + j) % 5 == 0 ? 317.0f : 0.0f;
      rows.push_back({"", noise,
                      {(i - 20) * 0.731f + j * 0.017f + far, (j - 20) * 0.577f - 0.31f,
                       (i + j) * 0.113f - 2.3f - far}});
    }
  }
  Image got;
  ASSERT_TRUE(zultest::RunRows(zultest::MakeProbe({noise}), rows, {}, {}, &got));
  const char* const names[] = {"snoise", "fbm3", "fbm2"};
  int agree[3] = {}, total = 0;
  float largest = 0.0f;
  for (size_t k = 0; k < rows.size(); ++k) {
    const Vec4 p = rows[k].a, g = got.At(static_cast<int>(k), 0);
    float fbm2Tol = 0.0f;
    // The Fbm2 call also sets fbm2Tol, which the tolerance array below reads, so the two arrays
    // must stay in this order.
    const float want[3] = {SimplexNoise(p.r, p.g, p.b), Fbm3(p.r, p.g, p.b),
                           Fbm2(p.r, p.g, &fbm2Tol)};
    const float gpu[3] = {g.r, g.g, g.b};
    const float tol[3] = {1e-4f, 1e-4f, fbm2Tol + 1e-5f};
    ASSERT_LE(std::fabs(g.r), 1.0f) << "snoise at " << p.r << ", " << p.g << ", " << p.b;
    ASSERT_TRUE(g.g >= 0.0f && g.g <= 1.0f) << "fbm3 at " << p.r << ", " << p.g << ", " << p.b;
    ASSERT_TRUE(g.b >= 0.0f && g.b <= 1.0f) << "fbm2 at " << p.r << ", " << p.g;
    largest = std::max(largest, std::fabs(g.r));
    for (int f = 0; f < 3; ++f) agree[f] += std::fabs(gpu[f] - want[f]) <= tol[f] ? 1 : 0;
    ++total;
  }
  for (int f = 0; f < 3; ++f) {
    // Of the 1600 positions 1568 must agree, so up to 32 may differ.
    EXPECT_GE(agree[f], total * 98 / 100)
        << names[f] << ": " << agree[f] << " of " << total << " agree with the CPU";
  }
  // Staying within -1..1 is not enough: an output squashed towards zero would satisfy the range
  // check too.
  EXPECT_GT(largest, 0.5f) << "snoise should swing towards -1..1";
}

// ---------------------------------------------------------------------------------------------
// Colour and output helpers.

TEST_F(PreludeGpuTest, ColourAndOutputHelpers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The snippets read the row's two input vectors as a and b. A row lists its name, snippet, a, b
  // and the expected colour, and may end with a tolerance of its own.
  const std::string safe = "fragColor = safePM(a);";
  const std::string out = "fragColor = outPM(a.rgb, a.a);";
  const std::string overOp = "fragColor = over(a, b);";
  // hudOver changes the colour and alpha in place and leaves the colour straight. For "both half",
  // alpha is 0.5 + 0.5 * 0.5 = 0.75; red keeps 1 * 0.5 * 0.5 = 0.25 and green brings 0.25, and
  // each divided by 0.75 is 1/3.
  const std::string hud = "vec3 c = a.rgb; float al = a.a; hudOver(c, al, b); fragColor = vec4(c, al);";
  // The four colours sit at 0, 1/3, 2/3 and 1, so the rows at 1/6, 1/2 and 5/6 expect the plain
  // average of two neighbours, and input outside 0..1 expects an end colour.
  const std::string grad =
      "fragColor = vec4(grad4(a.x, vec3(0.1, 0.2, 0.3), vec3(0.9, 0.1, 0.5), vec3(0.2, 0.8, 0.4), "
      "vec3(0.6, 0.6, 1.0)), 0.0);";
  // The number travels as a float, which holds every 24-bit integer exactly, so even 0xFFFFFF
  // arrives unchanged.
  const std::string hexOp = "fragColor = vec4(hex(int(a.x)), 0.0);";
  // The first two outputs are the rotated vector, and the third is the luma of b, which for pure
  // red is the red weight itself.
  const std::string rot = "fragColor = vec4(rot2(a.x) * a.yz, luma(b.rgb), 0.0);";
  const float c6 = std::cos(kPi / 6), s6 = std::sin(kPi / 6);
  // The first four rows expect all zeros: one NaN or infinite component blanks the whole pixel
  // instead of just its own channel. Colour is limited by the clamped alpha, which is why a red of
  // 0.8 at alpha 0.5 becomes 0.5.
  const std::vector<ProbeRow> rows = {
      {"safePM of NaN colour", safe, {nan, 0.2f, 0.3f, 0.5f}, {}, {}},
      {"safePM of NaN alpha", safe, {0.1f, 0.2f, 0.3f, nan}, {}, {}},
      {"safePM of infinity", safe, {0.1f, inf, 0.3f, 0.5f}, {}, {}},
      {"safePM of minus infinity", safe, {0.1f, 0.2f, 0.3f, -inf}, {}, {}},
      {"safePM caps colour at alpha", safe, {0.8f, 0.2f, 0.1f, 0.5f}, {}, {0.5f, 0.2f, 0.1f, 0.5f}},
      {"safePM clamps first", safe, {-0.2f, 1.5f, 0.3f, 2.0f}, {}, {0, 1, 0.3f, 1}},
      {"safePM keeps a valid colour", safe, {0.1f, 0.2f, 0.3f, 0.4f}, {}, {0.1f, 0.2f, 0.3f, 0.4f}},
      {"outPM clamps colour and coverage", out, {2, 0.5f, -1, 1.5f}, {}, {1, 0.5f, 0, 1}},
      {"outPM premultiplies", out, {0.4f, 0.6f, 1, 0.5f}, {}, {0.2f, 0.3f, 0.5f, 0.5f}},
      {"outPM of negative coverage", out, {0.4f, 0.6f, 1, -0.5f}, {}, {0, 0, 0, 0}},
      {"over, opaque top", overOp, {0.2f, 0.3f, 0.4f, 1}, {0.9f, 0.8f, 0.7f, 0.9f}, {0.2f, 0.3f, 0.4f, 1}},
      {"over, transparent top", overOp, {}, {0.9f, 0.8f, 0.7f, 0.9f}, {0.9f, 0.8f, 0.7f, 0.9f}},
      {"over, half top", overOp, {0.25f, 0, 0, 0.5f}, {0, 0.5f, 0, 1}, {0.25f, 0.25f, 0, 1}},
      {"hudOver, transparent overlay", hud, {0.3f, 0.6f, 0.9f, 0.7f}, {}, {0.3f, 0.6f, 0.9f, 0.7f}},
      {"hudOver onto nothing gives the overlay's straight colour", hud, {0.3f, 0.6f, 0.9f, 0},
       {0.2f, 0.1f, 0.05f, 0.5f}, {0.4f, 0.2f, 0.1f, 0.5f}},
      {"hudOver, both half", hud, {1, 0, 0, 0.5f}, {0, 0.25f, 0, 0.5f}, {1.0f / 3, 1.0f / 3, 0, 0.75f}},
      {"hudOver of nothing onto nothing", hud, {0.3f, 0.6f, 0.9f, 0}, {}, {0.3f, 0.6f, 0.9f, 0}},
      {"grad4 below 0", grad, {-0.5f}, {}, {0.1f, 0.2f, 0.3f}},
      {"grad4 at 0", grad, {0}, {}, {0.1f, 0.2f, 0.3f}},
      {"grad4 at 1/6", grad, {1.0f / 6}, {}, {0.5f, 0.15f, 0.4f}},
      {"grad4 at 1/3", grad, {1.0f / 3}, {}, {0.9f, 0.1f, 0.5f}},
      {"grad4 at 1/2", grad, {0.5f}, {}, {0.55f, 0.45f, 0.45f}},
      {"grad4 at 2/3", grad, {2.0f / 3}, {}, {0.2f, 0.8f, 0.4f}},
      {"grad4 at 5/6", grad, {5.0f / 6}, {}, {0.4f, 0.7f, 0.7f}},
      {"grad4 at 1", grad, {1}, {}, {0.6f, 0.6f, 1.0f}},
      {"grad4 above 1", grad, {3}, {}, {0.6f, 0.6f, 1.0f}},
      {"hex 0xFF8000", hexOp, {static_cast<float>(0xFF8000)}, {}, {1, 128.0f / 255, 0}},
      {"hex 0x123456", hexOp, {static_cast<float>(0x123456)}, {}, {0x12 / 255.0f, 0x34 / 255.0f, 0x56 / 255.0f}},
      {"hex 0xFFFFFF", hexOp, {static_cast<float>(0xFFFFFF)}, {}, {1, 1, 1}},
      {"rot2 turns counter-clockwise; luma weights", rot, {kPi / 2, 1, 0}, {1, 0, 0},
       {0, 1, 0.299f, 0}},
      {"rot2 by 30 degrees; luma of grey", rot, {kPi / 6, 0.5f, 2}, {0.2f, 0.5f, 0.8f},
       {0.5f * c6 - 2 * s6, 0.5f * s6 + 2 * c6, 0.299f * 0.2f + 0.587f * 0.5f + 0.114f * 0.8f, 0}},
  };
  zultest::CheckRows(rows);
}

// ---------------------------------------------------------------------------------------------
// Texture accessors: positions outside 0..1 read the picture's edge.

TEST_F(PreludeGpuTest, AccessorsClampToThePicture) {
  // The host's texture is larger than the picture, which fills its lower-left part.
  const float maxU = 0.75f, maxV = 0.5f;
  Image input = RandomImage(8, 6, 11);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      Vec4 c = input.At(x, y);
      // Alpha is squeezed into 0.2..1 before premultiplying, so dividing by it later neither meets
      // the transparency guard nor magnifies rounding. The two special texels are written after
      // this loop so that it cannot overwrite them.
      c.a = 0.2f + 0.8f * c.a;
      input.Set(x, y, {c.r * c.a, c.g * c.a, c.b * c.a, c.a});
    }
  }
  input.Set(0, 0, {0, 0, 0, 0});                 // transparent corner
  input.Set(3, 1, {4e-5f, 2e-5f, 0, 5e-5f});     // at the transparency guard
  const Image mask = RandomImage(5, 4, 12), motion = RandomImage(5, 4, 13);
  // Signed values, so a result clamped to 0..1 on its way through would show up.
  const Image phys = RandomImage(5, 4, 14, -1.0f, 1.0f);
  const Image state = RandomImage(4, 4, 15), pre = RandomImage(3, 2, 16);
  const Texture tInput = FloatTexture(input), tMask = FloatTexture(mask),
                tMotion = FloatTexture(motion), tPhys = FloatTexture(phys),
                tState = FloatTexture(state), tPre = FloatTexture(pre);

  // The clamp is applied in picture coordinates, before scaling to the texture. A u of 1.6 becomes
  // 1 and then 0.75, the picture's edge; scaling first would read the texels beyond it.
  auto clamped = [](const Image& image, float u, float v, float su = 1, float sv = 1) {
    return image.Sample(Clamp(u, 0, 1) * su, Clamp(v, 0, 1) * sv);
  };
  // Reads one texel without filtering. The index is clamped after floor because u = 1 on a 4-texel
  // row gives 4, one past the last index of 3.
  auto cell = [](const Image& image, float u, float v) {
    const int x = std::min(std::max(static_cast<int>(std::floor(u * image.Width())), 0), image.Width() - 1);
    const int y = std::min(std::max(static_cast<int>(std::floor(v * image.Height())), 0), image.Height() - 1);
    return image.At(x, y);
  };
  // Pairs a snippet with its CPU counterpart. The callables hold references to the images above,
  // so those must outlive the rows' construction.
  struct Accessor {
    const char* glsl;
    std::function<Vec4(float, float)> want;
  };
  const Accessor accessors[] = {
      {"fragColor = srcPM(a.xy);", [&](float u, float v) { return clamped(input, u, v, maxU, maxV); }},
      {"fragColor = field(a.xy);", [&](float u, float v) { return clamped(mask, u, v); }},
      {"fragColor = motionAt(a.xy);", [&](float u, float v) { return clamped(motion, u, v); }},
      {"fragColor = vec4(bodyVel(a.xy), inertiaD(a.xy));", [&](float u, float v) { return clamped(phys, u, v); }},
      {"fragColor = stateAt(a.xy);", [&](float u, float v) { return clamped(state, u, v); }},
      {"fragColor = preAt(a.xy);", [&](float u, float v) { return clamped(pre, u, v); }},
      {"fragColor = stateCell(a.xy);", [&](float u, float v) { return cell(state, u, v); }},
      {"fragColor = preCell(a.xy);", [&](float u, float v) { return cell(pre, u, v); }},
  };
  // Covers points inside the picture, points beyond each of its four sides, and points on or past
  // its corners.
  const float positions[][2] = {{0.37f, 0.61f}, {0.9f, 0.05f}, {-0.3f, 0.4f}, {1.6f, 0.2f},
                                {0.3f, -2.0f},  {0.7f, 1.01f}, {5, 5},       {-1, -1},
                                {1, 1},         {0, 0.55f}};
  std::vector<ProbeRow> rows;
  for (const Accessor& acc : accessors) {
    for (const auto& p : positions) {
      rows.push_back({std::string(acc.glsl) + " at (" + std::to_string(p[0]) + ", " +
                          std::to_string(p[1]) + ")",
                      acc.glsl, {p[0], p[1]}, {}, acc.want(p[0], p[1]), 1e-4f});
    }
  }
  // The straight colour: black at or below the transparency guard.
  const std::string rgb = "fragColor = vec4(srcRGB(a.xy), 1.0);";
  // Its centre lies at 5.5 / 8 = 0.6875 of the texture, and divided by maxU that is picture
  // coordinate 0.917. Scaling inside the accessor leads back to the centre, where linear filtering
  // returns this texel alone.
  const Vec4 t52 = input.At(5, 2);
  rows.push_back({"srcRGB of a transparent corner", rgb, {-1, -1}, {}, {0, 0, 0, 1}});
  rows.push_back({"srcRGB at the guard", rgb, {3.5f / 8 / maxU, 1.5f / 6 / maxV}, {}, {0, 0, 0, 1}});
  rows.push_back({"srcRGB straightens", rgb, {5.5f / 8 / maxU, 2.5f / 6 / maxV}, {},
                  {t52.r / t52.a, t52.g / t52.a, t52.b / t52.a, 1}, 1e-4f});
  // Past frames by index: every index other than 0, 1 and 2 reads the oldest.
  const std::string echo = "fragColor = echoAt(int(b.x), a.xy);";
  // Red and blue differ from frame to frame, so reading the wrong one is noticed.
  const Vec4 echoes[4] = {{0.1f, 0.5f, 0, 1}, {0.2f, 0.5f, 0.25f, 1}, {0.3f, 0.5f, 0.5f, 1}, {0.4f, 0.5f, 0.75f, 1}};
  for (int i : {0, 1, 2, 3, 7, -1}) {
    rows.push_back({"echoAt " + std::to_string(i), echo, {0.4f, 1.5f}, {static_cast<float>(i)},
                    echoes[i >= 0 && i <= 2 ? i : 3]});
  }
  // Held in named variables so that they outlive the check, which receives just their ids.
  const Texture e0 = Constant(echoes[0]), e1 = Constant(echoes[1]), e2 = Constant(echoes[2]),
                e3 = Constant(echoes[3]);
  zultest::CheckRows(rows,
                     {{"inputTexture", tInput.Id()}, {"maskField", tMask.Id()},
                      {"motionField", tMotion.Id()}, {"physField", tPhys.Id()},
                      {"stateTex", tState.Id()}, {"preTex", tPre.Id()}, {"echoTex0", e0.Id()},
                      {"echoTex1", e1.Id()}, {"echoTex2", e2.Id()}, {"echoTex3", e3.Id()}},
                     {{"maxUV", maxU, maxV}});
}

// ASPECT and PX never divide by a height below one pixel.
TEST_F(PreludeGpuTest, CoordinatesFollowTheOutputSize) {
  // Each conversion's two components are summed to fit four outputs. At 640 x 480 the aspect is
  // 1.333, so toP gives 0.667 + 0.25 and toUV gives 0.375 + 0.25.
  const std::string coords =
      "fragColor = vec4(ASPECT(), PX(), toP(a.xy).x + toP(a.xy).y, toUV(a.xy).x + toUV(a.xy).y);";
  const zultest::Probe probe = zultest::MakeProbe(std::vector<std::string>{coords});
  // Heights of 0.5 and 0 both count as 1, so the expected aspect is 100 in both cases.
  const float sizes[][2] = {{640, 480}, {480, 640}, {100, 0.5f}, {100, 0}, {7, 1}};
  for (const auto& s : sizes) {
    const float aspect = s[0] / std::max(s[1], 1.0f);
    const float px = 1.0f / std::max(s[1], 1.0f);
    const ProbeRow row = {"resolution " + std::to_string(s[0]) + " x " + std::to_string(s[1]),
                          coords, {0.5f, 0.25f}, {},
                          {aspect, px, 0.5f * aspect + 0.25f, 0.5f / aspect + 0.25f}};
    zultest::CheckRows(probe, {row}, {}, {{"resolution", s[0], s[1]}});
  }
}

// The full-resolution person mask under each mask option.
TEST_F(PreludeGpuTest, MaskAtFollowsTheMaskOptions) {
  struct Case {
    const char* name;
    float scope, source, key;
    float grey, alpha;  // straight grey of the input and its alpha
    float want;
  };
  // The luma window reaches 0.04 to either side of the key. With key 0.5, a luma of 0.48 is a
  // quarter of the way through, and smoothstep gives 0.0625 * 2.5 = 0.15625. The rows with key 0
  // and a black input would sit mid-window at 0.5, so an expected 0 shows that the alpha guard
  // took over.
  const Case cases[] = {
      {"Full Frame over a transparent input", 0, 0, 0.12f, 0.5f, 0, 1},
      {"Full Frame ignores the luma key", 0, 1, 0.9f, 0, 1, 1},
      {"alpha", 1, 0, 0.12f, 0.3f, 0.35f, 0.35f},
      {"alpha ignores the colour", 1, 0, 0.9f, 0, 0.8f, 0.8f},
      {"luma key below its window", 1, 1, 0.5f, 0.45f, 1, 0},
      {"luma key at the bottom of its window", 1, 1, 0.5f, 0.46f, 1, 0},
      {"luma key a quarter up", 1, 1, 0.5f, 0.48f, 1, 0.15625f},
      {"luma key at the key", 1, 1, 0.5f, 0.5f, 1, 0.5f},
      {"luma key at the top of its window", 1, 1, 0.5f, 0.54f, 1, 1},
      {"luma key reads the straight colour", 1, 1, 0.5f, 0.5f, 0.4f, 0.5f},
      {"luma key of a transparent pixel", 1, 1, 0, 0, 0, 0},
      {"luma key just below the alpha guard", 1, 1, 0, 0, 5e-5f, 0},
      {"luma key just above the alpha guard", 1, 1, 0, 0, 2e-4f, 0.5f},
  };
  const std::string mask = "fragColor = vec4(maskAt(a.xy));";
  const zultest::Probe probe = zultest::MakeProbe(std::vector<std::string>{mask});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The input is stored premultiplied: grey 0.5 at alpha 0.4 goes in as 0.2 and must be
    // straightened before it is compared with the key.
    const Texture input = Constant({c.grey * c.alpha, c.grey * c.alpha, c.grey * c.alpha, c.alpha});
    const Vec4 want = {c.want, c.want, c.want, c.want};
    // The second position lies outside the picture. The input is constant, so the answer must be
    // the same there.
    zultest::CheckRows(probe,
                       {{c.name, mask, {0.5f, 0.5f}, {}, want, 1e-4f},
                        {c.name, mask, {-3, 2}, {}, want, 1e-4f}},
                       {{"inputTexture", input.Id()}},
                       {{"Scope", c.scope}, {"Mask_Source", c.source}, {"Luma_Key", c.key}});
  }
}

// ---------------------------------------------------------------------------------------------
// Relighting and 3D helpers.

struct V3 {
  float x, y, z;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A vector of almost no length becomes one facing the viewer, where a plain division would give
// NaN.
V3 Normalize(V3 v) {
  const float l = std::sqrt(Dot(v, v));
  return l > 1e-20f ? v * (1.0f / l) : V3{0, 0, 1};
}
V3 Mix(V3 a, V3 b, float t) { return a * (1.0f - t) + b * t; }

// The field's differences two texels either side of (u, v), as the GPU samples them: the
// body signal (b, g), the person's luma edge (a, only on the person) and the mask (r).
struct FieldGradients {
  Vec4 f;
  float gBx, gBy, gLx, gLy, gMx, gMy;
};
FieldGradients GradientsAt(const Image& field, float u, float v) {
  // Two texels in uv units. The shader works from the fieldTexel uniform, so each test has to set
  // that to one over the size of the field it binds.
  const float ex = 2.0f / field.Width(), ey = 2.0f / field.Height();
  // Clamping moves a sample beyond the border onto it, so within two texels of an edge the
  // difference spans a shorter distance.
  auto at = [&](float pu, float pv) { return field.Sample(Clamp(pu, 0, 1), Clamp(pv, 0, 1)); };
  const Vec4 f = at(u, v), x1 = at(u + ex, v), x0 = at(u - ex, v), y1 = at(u, v + ey),
             y0 = at(u, v - ey);
  // The luma slope counts from a mask value of 0.2 upwards, judged at the centre sample and not at
  // its neighbours.
  const float person = f.r >= 0.2f ? 1.0f : 0.0f;
  return {f,
          (x1.b * 0.65f + x1.g * 0.35f) - (x0.b * 0.65f + x0.g * 0.35f),
          (y1.b * 0.65f + y1.g * 0.35f) - (y0.b * 0.65f + y0.g * 0.35f),
          (x1.a - x0.a) * person,
          (y1.a - y0.a) * person,
          x1.r - x0.r,
          y1.r - y0.r};
}

// vol3D on the CPU, over a field image sampled as the GPU samples it.
V3 Vol3D(const Image& field, V3 col, float u, float v, float amt) {
  if (amt <= 0.001f) return col;
  const FieldGradients g = GradientsAt(field, u, v);
  const Vec4 f = g.f;
  const float gBx = g.gBx, gBy = g.gBy, gLx = g.gLx, gLy = g.gLy;
  const float gMx = g.gMx, gMy = g.gMy;
  // The surface tilts against the slope, so a rising field leans the normal back. With no slope at
  // all this is (0, 0, 1).
  const V3 n = Normalize({-(gBx * 7 + gMx * 1.2f + gLx * 1.8f), -(gBy * 7 + gMy * 1.2f + gLy * 1.8f), 1});
  const V3 ld = Normalize({-0.45f, 0.55f, 0.7f});
  const V3 h = Normalize(ld + V3{0, 0, 1});
  // Diffuse and highlight are measured against what a flat surface receives: the light's z is
  // 0.702, so flatD is about 1.002 and dif is 1 there. A flat field therefore gains no brightness,
  // which the unchanged-colour test depends on.
  const float flatD = 0.3f + ld.z;
  const float flatS = std::pow(h.z, 40.0f);
  const float dif = (0.3f + Clamp(Dot(n, ld), 0, 1)) / flatD;
  const float rim = std::pow(1.0f - Clamp(n.z, 0, 1), 1.6f);
  const float spc = std::max(std::pow(Clamp(Dot(n, h), 0, 1), 40.0f) - flatS, 0.0f);
  // Rises from 0.55 at b = 0 to 1 at b = 0.6. Halfway, at b = 0.3, smoothstep gives 0.5 and the
  // factor is 0.775.
  const float ao = f.b > 0.98f ? 1.0f : Smoothstep(0, 0.6f, f.b) * 0.45f + 0.55f;
  const float s = spc * 0.55f;
  const V3 lit = col * (dif * ao) + (col * 0.6f + V3{0.4f, 0.4f, 0.4f}) * (rim * 0.7f) + V3{s, s, s};
  // The lighting fades in with coverage: none up to 0.02 of r + g/2 and the full amount from 0.25,
  // so pixels away from the person keep their colour.
  return Mix(col, lit, amt * Smoothstep(0.02f, 0.25f, f.r + f.g * 0.5f));
}

const char kVol3D[] = "fragColor = vec4(vol3D(b.rgb, a.xy, a.z), 0.0);";
const char kVol3DPM[] = "fragColor = vol3DPM(b, a.xy, a.z);";

// At every texel of a rough random field, amounts above the threshold: the full lighting.
TEST_F(PreludeGpuTest, Vol3DMatchesItsCpuFormula) {
  // Width and height differ, so a texel size with its axes swapped gives wrong slopes.
  const int w = 24, h = 12;
  Image field = RandomImage(w, h, 21);
  // A value of 0.99 takes the branch above 0.98, which few texels of a plain random field would
  // reach.
  for (int x = 0; x < w; x += 5) field.Set(x, 3, {0.9f, 0.9f, 0.99f, 0.5f});  // full wide mask
  std::mt19937 rng(22);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<ProbeRow> rows;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float u = field.U(x), v = field.V(y);
      const float amt = (x + y) % 3 == 0 ? 1.0f : 0.5f;
      const V3 col = {unit(rng), unit(rng), unit(rng)};
      const V3 want = Vol3D(field, col, u, v, amt);
      rows.push_back({"vol3D at texel " + std::to_string(x) + ", " + std::to_string(y), kVol3D,
                      {u, v, amt}, {col.x, col.y, col.z}, {want.x, want.y, want.z, 0}, 2e-4f});
    }
  }
  const Texture tField = FloatTexture(field);
  zultest::CheckRows(rows, {{"maskField", tField.Id()}},
                     {{"fieldTexel", 1.0f / w, 1.0f / h}});
}

// Where vol3D must leave the colour as it is.
TEST_F(PreludeGpuTest, Vol3DLeavesColourWhereThereIsNothingToLight) {
  const int w = 24, h = 12;
  // Blue and alpha stay random, so there are slopes to light here, and it is the coverage fade
  // that must cancel them.
  Image outside = RandomImage(w, h, 31);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Vec4 c = outside.At(x, y);
      outside.Set(x, y, {0, c.g * 0.04f, c.b, c.a});  // r + g/2 at most 0.02
    }
  }
  struct Case {
    const char* name;
    Image field;
    std::vector<float> amounts;
  };
  const Case cases[] = {
      {"amounts at or below 0.001", RandomImage(w, h, 32), {0, 0.001f, -1}},
      {"a constant field with a full wide mask", Image(w, h, {0.7f, 0.9f, 0.99f, 0.4f}), {0.3f, 1}},
      {"outside the person", outside, {1}},
  };
  const zultest::Probe probe = zultest::MakeProbe(std::vector<std::string>{kVol3D, kVol3DPM});
  std::mt19937 rng(33);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ProbeRow> rows;
    for (float amt : c.amounts) {
      for (int i = 0; i < 40; ++i) {
        // Alpha is 0 because the vol3D snippet writes 0 there, which lets the same vector serve as
        // input and as expected output.
        const Vec4 col = {unit(rng), unit(rng), unit(rng), 0};
        const Vec4 at = {unit(rng), unit(rng), amt};
        rows.push_back({"vol3D", kVol3D, at, col, col, 1e-5f});
        // A transparent pixel stays transparent, whatever its colour channels hold.
        rows.push_back({"vol3DPM of alpha 0", kVol3DPM, at, {col.r, col.g, col.b, 0}, {}, 1e-6f});
      }
    }
    const Texture tField = FloatTexture(c.field);
    zultest::CheckRows(probe, rows, {{"maskField", tField.Id()}},
                       {{"fieldTexel", 1.0f / w, 1.0f / h}});
  }
}

// fieldGrad is the slope per uv of a field channel: zero on a constant field, the ramp's slope
// on a linear ramp (which linear filtering reproduces exactly between texel centres).
TEST_F(PreludeGpuTest, FieldGradMeasuresTheSlope) {
  const int w = 32, h = 16;
  // Slope of each channel per texel along x and along y.
  const float slope[4][2] = {{0.010f, -0.020f}, {0.005f, 0.0f}, {-0.015f, 0.030f}, {0.002f, 0.004f}};
  Image ramp(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      float c[4];
      // Centred on 0.4 at texel (16, 8). The third channel dips to about -0.065 at one corner,
      // which the float texture stores unchanged.
      for (int ch = 0; ch < 4; ++ch) c[ch] = 0.4f + slope[ch][0] * (x - 16) + slope[ch][1] * (y - 8);
      ramp.Set(x, y, {c[0], c[1], c[2], c[3]});
    }
  }
  const std::string grad = "fragColor = vec4(fieldGrad(a.xy, int(a.z)), 0.0, 0.0);";
  const zultest::Probe probe = zultest::MakeProbe(std::vector<std::string>{grad});
  std::vector<ProbeRow> onRamp, onConstant;
  for (int ch = 0; ch < 4; ++ch) {
    // These texels lie at least four away from any edge, which keeps nearby samples from being
    // clamped and flattening the slope.
    for (const auto& t : {std::pair<int, int>{5, 4}, {16, 10}, {25, 7}}) {
      const Vec4 at = {ramp.U(t.first), ramp.V(t.second), static_cast<float>(ch)};
      // A slope per texel times the texel count is the slope per uv: the first channel expects
      // 0.010 * 32 = 0.32 and -0.020 * 16 = -0.32.
      onRamp.push_back({"ramp, channel " + std::to_string(ch), grad, at, {},
                        {slope[ch][0] * w, slope[ch][1] * h, 0, 0}, 1e-4f});
    }
    // Includes the border and a point outside, where clamped samples must still cancel to zero.
    for (const Vec4& at : {Vec4{0.5f, 0.5f}, Vec4{0, 0}, Vec4{1, 0.3f}, Vec4{-2, 3}}) {
      onConstant.push_back({"constant, channel " + std::to_string(ch), grad,
                            {at.r, at.g, static_cast<float>(ch)}, {}, {}, 1e-6f});
    }
  }
  const std::vector<Uniform> texel = {{"fieldTexel", 1.0f / w, 1.0f / h}};
  const Texture tRamp = FloatTexture(ramp);
  zultest::CheckRows(probe, onRamp, {{"maskField", tRamp.Id()}}, texel);
  const Texture tConstant = FloatTexture(Image(w, h, {0.3f, 0.6f, 0.9f, 0.45f}));
  zultest::CheckRows(probe, onConstant, {{"maskField", tConstant.Id()}}, texel);
}

// rimTube3 over constant wide masks, where the tube's surface faces the viewer and its colour
// has a closed form; lumpiness 0 keeps the contour exact.
TEST_F(PreludeGpuTest, RimTubeCoversTheLevelsAroundItsContour) {
  // The row's b carries width, inset and lumpiness in that order. The literal 0.5 before them
  // reappears in the CPU colour below, in the highlight's exponent and in its strength.
  const std::string tube =
      "fragColor = rimTube3(a.xy, b.x, vec3(0.2, 0.3, 0.4), vec3(0.9, 0.7, 0.5), vec3(1.0, 0.9, 0.8), "
      "0.5, b.y, b.z);";
  const zultest::Probe probe = zultest::MakeProbe(std::vector<std::string>{tube});
  // On a flat tube N = (0, 0, 1): diffuse = Ld.z, the reflection's z = Ld.z, no Fresnel term.
  const V3 ld = Normalize({-0.4f, 0.6f, 0.7f});
  const float df = ld.z, sp = std::pow(ld.z, 20.0f + 60.0f * 0.5f);
  const V3 colour = Mix({0.2f, 0.3f, 0.4f}, {0.9f, 0.7f, 0.5f}, df) * (0.45f + 0.7f * df) +
                    V3{1.0f, 0.9f, 0.8f} * (sp * (0.4f + 0.5f));
  auto expected = [&](float wide, float width, float inset) {
    if (width <= 0.001f) return Vec4{};
    // The contour sits at 0.5 + 0.2 * inset and fades over 0.05 + 0.14 * width to either side. At
    // width 1 and level 0.671 this is 1 - 0.171 / 0.19 = 0.1, and smoothstep over 0.15 then gives
    // an alpha of 0.741.
    const float w = 1.0f - std::fabs(wide - (0.5f + inset * 0.2f)) / (0.05f + 0.14f * width);
    if (w <= 0.0f) return Vec4{};
    const float al = Smoothstep(0, 0.15f, w);
    return Vec4{colour.x * al, colour.y * al, colour.z * al, al};
  };
  // The levels lie on both sides of the contour, some near its outer limit. Each needs its own
  // texture because the wide mask is constant across the field.
  for (float wide : {0.5f, 0.6f, 0.671f, 0.685f, 0.72f, 0.3f, 0.4f, 0.62f}) {
    SCOPED_TRACE("wide mask " + std::to_string(wide));
    const Texture field = Constant({0.5f, 0.5f, wide, 0.5f});
    std::vector<ProbeRow> rows;
    for (const Vec4& arg : {Vec4{0, 0, 0.5f}, Vec4{0.001f, 0, 0}, Vec4{1, 0, 0}, Vec4{1, 0.5f, 0},
                            Vec4{0.5f, 0, 0}, Vec4{0.5f, -1, 0}}) {
      rows.push_back({"width " + std::to_string(arg.r) + ", inset " + std::to_string(arg.g), tube,
                      {0.3f, 0.7f}, arg, expected(wide, arg.r, arg.g), 1e-4f});
    }
    zultest::CheckRows(probe, rows, {{"maskField", field.Id()}},
                       {{"fieldTexel", 1.0f / 480, 1.0f / 270}, {"resolution", 640, 360}});
  }
}

// make3DPM with every amount 0 is the effect's own picture, over any field and body motion.
TEST_F(PreludeGpuTest, Make3DWithNothingSwitchedOnKeepsTheEffect) {
  // The three amounts are relief, edge tube and shadow, in that order.
  const std::string flat = "fragColor = make3DPM(b, a.xy, 0.0, 0.0, 0.0);";
  std::mt19937 rng(41);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<ProbeRow> rows;
  for (int i = 0; i < 60; ++i) {
    // Every fourth pixel is opaque, and the colours are multiplied by alpha to form valid
    // premultiplied input.
    const float alpha = i % 4 == 0 ? 1.0f : unit(rng);
    const Vec4 fx = {unit(rng) * alpha, unit(rng) * alpha, unit(rng) * alpha, alpha};
    rows.push_back({"make3DPM of a visible pixel", flat, {unit(rng), unit(rng)}, fx, fx, 1e-5f});
  }
  // Under the guard the colour is dropped but the tiny alpha is kept. The row after it shows that
  // colour left in a fully transparent pixel is dropped too.
  rows.push_back({"below the transparency guard", flat, {0.3f, 0.4f}, {4e-5f, 3e-5f, 1e-5f, 5e-5f},
                  {0, 0, 0, 5e-5f}, 1e-7f});
  rows.push_back({"transparent", flat, {0.6f, 0.2f}, {0.2f, 0.1f, 0, 0}, {}, 1e-7f});
  const Texture field = FloatTexture(RandomImage(24, 12, 42));
  const Texture phys = FloatTexture(RandomImage(6, 4, 43, -1.0f, 1.0f));
  const Texture input = FloatTexture(RandomImage(8, 8, 44));
  zultest::CheckRows(rows,
                     {{"maskField", field.Id()}, {"physField", phys.Id()}, {"inputTexture", input.Id()}},
                     {{"fieldTexel", 1.0f / 24, 1.0f / 12}, {"resolution", 640, 360}});
}

// Over a full wide mask both shadow terms are at their maximum (0.55 + 0.35): the shadow's alpha
// is shadow x 0.9 up to its cap of 0.9, and lies under the figure with (1 - alpha)^2.
TEST_F(PreludeGpuTest, Make3DShadowIsCappedAt0_9) {
  const std::string shadow = "fragColor = make3DPM(b, a.xy, 0.0, 0.0, a.z);";
  // The shadow is black, so beneath this figure the colour stays as it is and alpha alone grows:
  // 0.5 + 0.9 * 0.25 = 0.725.
  const Vec4 figure = {0.1f, 0.2f, 0.3f, 0.5f};
  const std::vector<ProbeRow> rows = {
      {"shadow 0.5", shadow, {0.5f, 0.5f, 0.5f}, {}, {0, 0, 0, 0.45f}},
      {"shadow 1", shadow, {0.2f, 0.8f, 1}, {}, {0, 0, 0, 0.9f}},
      {"shadow 100", shadow, {0.9f, 0.1f, 100}, {}, {0, 0, 0, 0.9f}},
      {"shadow under a half-covered figure", shadow, {0.5f, 0.5f, 100}, figure,
       {0.1f, 0.2f, 0.3f, 0.5f + 0.9f * 0.25f}},
  };
  const Texture field = Constant({1, 1, 1, 0.5f});
  // No body motion, which keeps velocity out of the expected values.
  const Texture still = Constant({});
  zultest::CheckRows(rows, {{"maskField", field.Id()}, {"physField", still.Id()}},
                     {{"fieldTexel", 1.0f / 480, 1.0f / 270}, {"resolution", 640, 360}});
}

V3 Mul(V3 a, V3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// make3DPM's lit figure on the CPU, over field and physics images sampled as the GPU samples
// them, with the edge tube and the shadow at 0 (so that neither adds anything); `coat` receives
// the clear-coat highlight.
Vec4 Make3DRelief(const Image& field, const Image& phys, Vec4 fx, float u, float v, float relief,
                  float* coat) {
  const FieldGradients g = GradientsAt(field, u, v);
  const Vec4 f = g.f;
  const float gBx = g.gBx, gBy = g.gBy, gLx = g.gLx, gLy = g.gLy;
  // Relief scales the slopes while z stays 1, so a small relief flattens the surface towards the
  // viewer. Unlike in Vol3D, the mask's slope has no part in it.
  const V3 n = Normalize({-(gBx * 7.5f + gLx * 2.2f) * relief, -(gBy * 7.5f + gLy * 2.2f) * relief, 1});
  const V3 c = fx.a > 1e-4f ? V3{fx.r / fx.a, fx.g / fx.a, fx.b / fx.a} : V3{0, 0, 0};
  const float cm = std::max(c.x, std::max(c.y, c.z));
  // Scales the colour until its largest channel is 1, so (0.2, 0.4, 0.1) becomes (0.5, 1, 0.25).
  // Near black the hue is undefined and white stands in for it.
  const V3 hue = cm > 1e-3f ? c * (1.0f / cm) : V3{1, 1, 1};
  // The key light swings with the body's velocity.
  const Vec4 body = phys.Sample(Clamp(u, 0, 1), Clamp(v, 0, 1));
  const float bx = body.r * 1.6f, by = body.g * 1.6f;
  // The light moves against the motion by 0.8 of the velocity: a body speed of 0.1 in x shifts its
  // x from -0.45 to -0.53 before normalising.
  const V3 lk = Normalize({-0.45f - bx * 0.5f, 0.62f - by * 0.5f, 0.62f});
  const V3 lr = Normalize({0.75f, 0.25f, -0.35f});
  const V3 lf = Normalize({0.5f, -0.3f, 0.8f});
  const float dk = std::max(Dot(n, lk), 0.0f), df = std::max(Dot(n, lf), 0.0f);
  // This light comes from behind the surface, so the dot product is widened: -0.55 maps to 0 and 1
  // maps to 1. A surface facing the viewer still gets about 0.09, though the Fresnel factor is 0
  // there.
  const float wrap = Clamp((Dot(n, lr) + 0.55f) / 1.55f, 0, 1);
  const float fres = std::pow(1.0f - std::max(n.z, 0.0f), 2.5f);
  const V3 hk = Normalize(lk + V3{0, 0, 1});
  *coat = std::pow(std::max(Dot(n, hk), 0.0f), 110.0f);
  // Shares the clear coat's half vector with a much lower exponent, giving a wide soft glow around
  // the tight highlight.
  const float broad = std::pow(std::max(Dot(n, hk), 0.0f), 14.0f);
  const float ao = zultest::Mix(0.55f, 1.0f, Smoothstep(0.45f, 0.92f, f.b));
  const V3 light = V3{1.0f, 0.96f, 0.9f} * dk + V3{0.75f, 0.85f, 1.0f} * (df * 0.28f) + V3{0.4f, 0.4f, 0.4f};
  V3 lit = Mul(c, light) * ao + V3{1.0f, 0.97f, 0.92f} * (*coat * 0.95f + broad * 0.18f) +
           Mix({0.65f, 0.8f, 1.0f}, hue, 0.65f) * (fres * wrap * 0.9f);
  // The exponential curve compresses bright light below 1 without a hard clip: a value of 1
  // becomes 0.817.
  lit = {1.0f - std::exp(-lit.x * 1.7f), 1.0f - std::exp(-lit.y * 1.7f), 1.0f - std::exp(-lit.z * 1.7f)};
  const float grey = Dot(lit, {0.299f, 0.587f, 0.114f});
  // Pushes each channel 18 per cent further from the pixel's luma. The weights add up to 1, so the
  // luma itself is kept.
  lit = V3{grey, grey, grey} + (lit + V3{-grey, -grey, -grey}) * 1.18f;
  // The blend is complete from a relief of about 0.91; at 0.5 it is 0.55. Multiplying by alpha
  // then returns the colour to premultiplied form.
  const V3 r = Mix(c, lit, Clamp(relief * 1.1f, 0, 1)) * fx.a;
  return {r.x, r.y, r.z, fx.a};
}

// The lit figure over a bowl-shaped body (its slope sweeps through every direction, so that the
// normal meets the clear-coat highlight somewhere), with luma relief inside the person only and a
// body in motion, at every texel and several relief amounts.
TEST_F(PreludeGpuTest, Make3DReliefMatchesItsCpuFormula) {
  const int w = 48, h = 27;
  Image field(w, h), phys(w, h);
  std::mt19937 rng(45);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The bowl is lowest, at 0.5, at texel (24, 13) and climbs to about 0.87 at the far corner,
      // so the slope's sign changes within the image on both axes.
      const float body = 0.5f + 4.2e-4f * (x - 24) * (x - 24) + 7.7e-4f * (y - 13) * (y - 13);
      // The person ends at x = 30, which removes the luma slope beyond it. Green and blue are
      // equal, so the 0.65 and 0.35 weights add up to the plain body height.
      field.Set(x, y, {x < 30 ? 1.0f : 0.0f, body, body, 0.5f + 0.002f * x - 0.003f * y});
      phys.Set(x, y, {(unit(rng) - 0.5f) * 0.2f, (unit(rng) - 0.5f) * 0.2f, 0, 0});
    }
  }
  const std::string relief = "fragColor = make3DPM(b, a.xy, a.z, 0.0, 0.0);";
  std::vector<ProbeRow> rows;
  int highlighted = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Two relief amounts are interleaved, which tests a partial blend (0.55) and an almost
      // complete one (0.99) across the whole bowl.
      const float amount = (x + 2 * y) % 3 == 0 ? 0.5f : 0.9f;
      const float alpha = 0.3f + 0.7f * unit(rng);
      const Vec4 fx = {unit(rng) * alpha, unit(rng) * alpha, unit(rng) * alpha, alpha};
      float coat = 0.0f;
      const Vec4 want = Make3DRelief(field, phys, fx, field.U(x), field.V(y), amount, &coat);
      // The coat's exponent of 110 makes it very narrow: a cosine of 0.98 already gives just
      // 0.108. Counting the texels that see it ensures the comparison exercises that term.
      highlighted += coat > 0.1f ? 1 : 0;
      rows.push_back({"make3DPM at texel " + std::to_string(x) + ", " + std::to_string(y), relief,
                      {field.U(x), field.V(y), amount}, fx, want, 5e-4f});
    }
  }
  EXPECT_GE(highlighted, 10) << "the bowl should catch the clear-coat highlight";
  const Texture tField = FloatTexture(field), tPhys = FloatTexture(phys);
  const Texture input = Constant({0.2f, 0.3f, 0.4f, 1.0f});
  zultest::CheckRows(rows,
                     {{"maskField", tField.Id()}, {"physField", tPhys.Id()}, {"inputTexture", input.Id()}},
                     {{"fieldTexel", 1.0f / w, 1.0f / h}, {"resolution", 640, 360}});
}

}  // namespace
