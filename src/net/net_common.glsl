// Shared by every pass of the network engine (after the #version line and the pass's defines).
// A tensor is a texture of channel-group tiles side by side (net/gpu_plan.h): the fragment at
// column g·W + x, row y holds channels 4g ... 4g + 3 of the model's texel (x, y).
#ifndef ACT
#define ACT 0
#endif

uniform ivec3 outSize;  // the output tensor: width, height, channel groups
uniform int outFlip;    // 1: the output's rows are stored bottom-up (the graph's output)
uniform vec4 outLanes;  // 1 on the channels the last group has, 0 on its padding lanes
layout(location = 0) out vec4 fragColor;

// The model's texel (x, y, rows top-down) and channel group this fragment computes.
void OutTexel(out ivec2 xy, out int group) {
  ivec2 f = ivec2(gl_FragCoord.xy);
  group = f.x / outSize.x;
  xy = ivec2(f.x - group * outSize.x, outFlip != 0 ? outSize.y - 1 - f.y : f.y);
}

// Texel (x, y) of channel group `group` of a tensor `width` wide.
vec4 TensorAt(sampler2D tensor, int width, ivec2 xy, int group) {
  return texelFetch(tensor, ivec2(group * width + xy.x, xy.y), 0);
}

// The weight atlas (net/gpu_plan.h): four-weight columns, two to a texel as float16 pairs.
uniform usampler2D weights;

// The two float16 in a word, low half first (GLSL 4.10 has no Halves): the half's
// exponent and mantissa moved into a float's place, then scaled by 2^112 to rebias the
// exponent. Exact for every normal half and zero; subnormal weights may flush to zero.
vec2 Halves(uint word) {
  uvec2 h = uvec2(word & 0xffffu, word >> 16u);
  return uintBitsToFloat(((h & 0x8000u) << 16u) | ((h & 0x7fffu) << 13u)) *
         uintBitsToFloat(0x77800000u);
}

vec4 WeightColumn(int column, int row) {
  uvec4 t = texelFetch(weights, ivec2(column >> 1, row), 0);
  uvec2 h = (column & 1) == 0 ? t.xy : t.zw;
  return vec4(Halves(h.x), Halves(h.y));
}

// Four columns from `column` (a multiple of four): two fetches.
mat4 WeightBlock(int column, int row) {
  uvec4 a = texelFetch(weights, ivec2(column >> 1, row), 0);
  uvec4 b = texelFetch(weights, ivec2((column >> 1) + 1, row), 0);
  return mat4(vec4(Halves(a.x), Halves(a.y)),
              vec4(Halves(a.z), Halves(a.w)),
              vec4(Halves(b.x), Halves(b.y)),
              vec4(Halves(b.z), Halves(b.w)));
}

vec4 ActivateBy(int act, vec4 v) {
  if (act == 1) return max(v, 0.0);
  if (act == 2) return clamp(v, 0.0, 6.0);
  if (act == 3) return v * clamp(v + 3.0, 0.0, 6.0) * (1.0 / 6.0);
  if (act == 4) return 1.0 / (1.0 + exp(-v));
  return v;
}

vec4 Activate(vec4 v) {
#if ACT == 1
  return max(v, 0.0);
#elif ACT == 2
  return clamp(v, 0.0, 6.0);
#elif ACT == 3
  return v * clamp(v + 3.0, 0.0, 6.0) * (1.0 / 6.0);
#elif ACT == 4
  return 1.0 / (1.0 + exp(-v));
#else
  return v;
#endif
}

#ifdef RESIDUAL
uniform sampler2D residual;  // a tensor of the output's shape, added to the result
#endif
#ifdef SUM_OUTPUT
uniform sampler2D sumWith;              // a tensor of the output's shape
layout(location = 1) out vec4 sumColor;  // the result + sumWith, beside the result
#endif

// The activated result (plus the residual), the padding lanes of the last group kept at zero.
void Store(vec4 v, int group) {
  vec4 lanes = group == outSize.z - 1 ? outLanes : vec4(1.0);
  vec4 result = Activate(v);
#ifdef RESIDUAL
  ivec2 f = ivec2(gl_FragCoord.xy);
  int y = outFlip != 0 ? outSize.y - 1 - f.y : f.y;
  result += texelFetch(residual, ivec2(f.x, y), 0);
#endif
  fragColor = result * lanes;
#ifdef SUM_OUTPUT
  ivec2 at;
  int atGroup;
  OutTexel(at, atGroup);
  sumColor = (result + TensorAt(sumWith, outSize.x, at, group)) * lanes;
#endif
}
