#version 410 core
// Quiet blocks, step 2: 1 for a block when every block within `reach` blocks either way stays
// under `limit` (step 1's largest value), else 0.
out vec4 fragColor;

uniform sampler2D blockTex;  // step 1
uniform ivec2 reach;
uniform float limit;

void main() {
  ivec2 last = textureSize(blockTex, 0) - 1;
  ivec2 b = ivec2(gl_FragCoord.xy);
  float m = 0.0;
  for (int y = -reach.y; y <= reach.y; ++y) {
    for (int x = -reach.x; x <= reach.x; ++x) {
      m = max(m, texelFetch(blockTex, clamp(b + ivec2(x, y), ivec2(0), last), 0).r);
    }
  }
  fragColor = vec4(m < limit ? 1.0 : 0.0, 0.0, 0.0, 1.0);
}
