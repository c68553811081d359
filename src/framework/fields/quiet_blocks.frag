#version 410 core
// Quiet blocks, step 1: per block of 8 x 8 field texels, the largest absolute value among the
// chosen channels of two fields (`maskA`, `maskB`: 1 for a channel that counts, 0 for one that
// does not); NaN counts as a large value.
out vec4 fragColor;

uniform sampler2D srcA;
uniform sampler2D srcB;
uniform vec4 maskA;
uniform vec4 maskB;

float largest(vec4 v, vec4 mask) {
  vec4 a = abs(v) * mask;
  return any(isnan(a)) ? 1e4 : max(max(a.x, a.y), max(a.z, a.w));
}

void main() {
  ivec2 lastA = textureSize(srcA, 0) - 1;
  ivec2 lastB = textureSize(srcB, 0) - 1;
  ivec2 first = ivec2(gl_FragCoord.xy) * 8;
  float m = 0.0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      ivec2 t = first + ivec2(x, y);
      m = max(m, largest(texelFetch(srcA, min(t, lastA), 0), maskA));
      m = max(m, largest(texelFetch(srcB, min(t, lastB), 0), maskB));
    }
  }
  fragColor = vec4(m, 0.0, 0.0, 1.0);
}
