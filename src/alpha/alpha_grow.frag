#version 410 core
// One direction of Grow: the largest (growing) or smallest (shrinking) mask value within
// `reach` texels along `texelStep`. A fractional reach blends the window one texel wider in by
// its fraction, so the matte moves smoothly with the control. Two of these, across then up,
// make a square window.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D mask;   // probability in red
uniform vec2 texelStep;   // one texel along the direction, in texture coordinates
uniform float reach;      // texels, 0..32
uniform float growing;    // 1: the largest value (grow), 0: the smallest (shrink)

float Pick(float a, float b) { return growing > 0.5 ? max(a, b) : min(a, b); }

void main() {
  int whole = int(floor(reach));
  float fraction = reach - float(whole);
  float inner = texture(mask, uv).r;
  for (int i = 1; i <= whole; ++i) {
    vec2 offset = float(i) * texelStep;
    inner = Pick(inner, Pick(texture(mask, uv - offset).r, texture(mask, uv + offset).r));
  }
  vec2 edge = float(whole + 1) * texelStep;
  float outer = Pick(inner, Pick(texture(mask, uv - edge).r, texture(mask, uv + edge).r));
  fragColor = vec4(mix(inner, outer, fraction), 0.0, 0.0, 1.0);
}
