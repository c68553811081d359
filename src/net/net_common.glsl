// Shared by every pass of the network engine (after the #version line and the pass's defines).
// A tensor is a texture of channel-group tiles side by side (net/gpu_plan.h): the fragment at
// column g·W + x, row y holds channels 4g ... 4g + 3 of the model's texel (x, y).
#ifndef ACT
#define ACT 0
#endif

uniform ivec3 outSize;  // the output tensor: width, height, channel groups
uniform int outFlip;    // 1: the output's rows are stored bottom-up (the graph's output)
uniform vec4 outLanes;  // 1 on the channels the last group has, 0 on its padding lanes
out vec4 fragColor;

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

// The activated result, the padding lanes of the last group kept at zero.
void Store(vec4 v, int group) {
  vec4 lanes = group == outSize.z - 1 ? outLanes : vec4(1.0);
  fragColor = Activate(v) * lanes;
}
