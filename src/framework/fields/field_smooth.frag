#version 410 core
// Field smoothing: per channel, blends towards the new field; large changes pass at once.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

void main() {
  vec4 cur = texture(curTex, uv);
  vec4 prev = texture(prevTex, uv);
  vec4 a = clamp(vec4(amin) + smoothstep(vec4(0.06), vec4(0.35), abs(cur - prev)), 0.0, 1.0);
  // Cold: the previous member holds nothing meaningful yet.
  fragColor = warm > 0.5 ? mix(prev, cur, a) : cur;
}
