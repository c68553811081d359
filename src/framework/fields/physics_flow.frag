#version 410 core
// Physics pre-pass: per field texel, the signal, its two spatial gradients and its temporal
// derivative, so that the physics pass reads one tap per window position instead of six.
// Interpolating these between texel centres gives the same values as differencing interpolated
// signals, except within three texels of the border, where the physics pass differences the
// clamped signal itself.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fieldTex;  // smoothed mask field
uniform sampler2D physVTex;  // previous spring velocity and field signal
uniform vec2 fieldTexel;
uniform float dt;

float sig(vec2 q) {
  vec4 f = texture(fieldTex, q);
  return 0.75 * f.g + 0.25 * f.a;
}

void main() {
  vec2 e = fieldTexel;
  float s = sig(uv);
  float gx = (sig(uv + vec2(e.x, 0.0)) - sig(uv - vec2(e.x, 0.0))) / (2.0 * e.x);
  float gy = (sig(uv + vec2(0.0, e.y)) - sig(uv - vec2(0.0, e.y))) / (2.0 * e.y);
  vec4 pv = texture(physVTex, uv);
  float gt = (s - (0.75 * pv.b + 0.25 * pv.a)) / dt;
  fragColor = vec4(s, gx, gy, gt);
}
