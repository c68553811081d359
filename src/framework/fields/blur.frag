#version 410 core
// Separable blur of the mask: the horizontal pass (passIndex 0) blurs r into a small (g) and a
// wide (b) kernel; the vertical pass (passIndex 1) blurs g and b further along y. r and a pass
// through both.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D src;
uniform vec2 dir;  // one texel along the pass's axis
uniform float passIndex;
// Quiet blocks: 1 where no mask lies within both kernels' reach, so both blurs give 0 there.
uniform sampler2D quietTex;
uniform float quietOn;
uniform vec2 quietScale;  // blocks per uv unit

// 1, or 0 in a quiet block. The loops below run this many times their tap count, a count the
// compiler cannot know, so that a quiet block pays for no tap (unrolled, every texel pays for
// all of them).
// exp(-i i / 8) and exp(-i i / 32) by |i|.
const float kSmallWeight[5] = float[](1.0, 0.882496893, 0.606530666, 0.324652493, 0.135335281);
const float kWideWeight[8] = float[](1.0, 0.969233215, 0.882496893, 0.754839599, 0.606530666,
                                     0.45783338, 0.324652493, 0.216265172);

int kernels() {
  ivec2 b = min(ivec2(clamp(uv, 0.0, 1.0) * quietScale), textureSize(quietTex, 0) - 1);
  return quietOn > 0.5 && texelFetch(quietTex, b, 0).r > 0.5 ? 0 : 1;
}

void main() {
  vec4 centre = texture(src, uv);
  bool horizontal = passIndex < 0.5;
  int on = kernels();

  // Small kernel: 9 taps, sigma 2 texels.
  float smallSum = 0.0;
  float smallWeight = 0.0;
  for (int k = 0; k < 9 * on; ++k) {
    int i = k - 4;
    float w = kSmallWeight[min(abs(i), 4)];
    vec4 s = texture(src, uv + dir * float(i));
    smallSum += w * (horizontal ? s.r : s.g);
    smallWeight += w;
  }

  // Wide kernel: 15 taps at a 3-texel stride, reaching 21 texels either side.
  float wideSum = 0.0;
  float wideWeight = 0.0;
  for (int k = 0; k < 15 * on; ++k) {
    int i = k - 7;
    float w = kWideWeight[min(abs(i), 7)];
    vec4 s = texture(src, uv + dir * float(i) * 3.0);
    wideSum += w * (horizontal ? s.r : s.b);
    wideWeight += w;
  }

  // In a quiet block every tap reads 0: both sums are 0.
  fragColor = on > 0 ? vec4(centre.r, smallSum / smallWeight, wideSum / wideWeight, centre.a)
                     : vec4(centre.r, 0.0, 0.0, centre.a);
}
