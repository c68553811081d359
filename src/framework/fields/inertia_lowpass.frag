#version 410 core
// Inertia low-pass: averages the spring displacement over a small disc once per frame, so the
// main shader of a very large output samples one texel instead of averaging per pixel.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D physTex;
uniform float aspYX;  // viewport height / width: makes the disc round on screen

void main() {
  vec2 sum = vec2(0.0);
  for (int k = 0; k <= 8; ++k) {
    float angle = 2.39996 * float(k);  // golden angle: an even spread with few taps
    float radius = k == 0 ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
    vec2 o = vec2(cos(angle) * radius * aspYX, sin(angle) * radius);
    float weight = k == 0 ? 2.0 : 1.0;
    sum += texture(physTex, clamp(uv + o, 0.0, 1.0)).ba * weight;
  }
  fragColor = vec4(sum / 10.0, 0.0, 1.0);
}
