#version 410 core
// Still areas of the inertia, step 1: per block of 8 x 8 texels of the spring displacement
// (physTex's ba), the largest absolute component; NaN counts as a large one.
out vec4 fragColor;

uniform sampler2D physTex;

void main() {
  ivec2 last = textureSize(physTex, 0) - 1;
  ivec2 first = ivec2(gl_FragCoord.xy) * 8;
  float m = 0.0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      vec2 d = texelFetch(physTex, min(first + ivec2(x, y), last), 0).ba;
      m = max(m, any(isnan(d)) ? 1e4 : max(abs(d.x), abs(d.y)));
    }
  }
  fragColor = vec4(m, 0.0, 0.0, 1.0);
}
