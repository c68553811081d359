#version 410 core
// Separable blur of the mask: the horizontal pass (passIndex 0) blurs r into a small (g) and a
// wide (b) kernel; the vertical pass (passIndex 1) blurs g and b further along y. r and a pass
// through both.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D src;
uniform vec2 dir;  // one texel along the pass's axis
uniform float passIndex;

void main() {
  vec4 centre = texture(src, uv);
  bool horizontal = passIndex < 0.5;

  // Small kernel: 9 taps, sigma 2 texels.
  float smallSum = 0.0;
  float smallWeight = 0.0;
  for (int i = -4; i <= 4; ++i) {
    float w = exp(-float(i * i) / 8.0);
    vec4 s = texture(src, uv + dir * float(i));
    smallSum += w * (horizontal ? s.r : s.g);
    smallWeight += w;
  }

  // Wide kernel: 15 taps at a 3-texel stride, reaching 21 texels either side.
  float wideSum = 0.0;
  float wideWeight = 0.0;
  for (int i = -7; i <= 7; ++i) {
    float w = exp(-float(i * i) / 32.0);
    vec4 s = texture(src, uv + dir * float(i) * 3.0);
    wideSum += w * (horizontal ? s.r : s.b);
    wideWeight += w;
  }

  fragColor = vec4(centre.r, smallSum / smallWeight, wideSum / wideWeight, centre.a);
}
