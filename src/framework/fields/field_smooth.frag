#version 410 core
// Field smoothing: per channel, blends towards the new field; large changes pass at once.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

// Fields never hold a non-finite value: one would stay in the history for ever and spread
// through linear filtering. A new member's undefined content counts as 0 as well.
vec4 finiteOrZero(vec4 v) {
  bvec4 bad = bvec4(ivec4(isnan(v)) | ivec4(isinf(v)));
  return mix(v, vec4(0.0), bad);
}

void main() {
  vec4 cur = finiteOrZero(texture(curTex, uv));
  vec4 prev = finiteOrZero(texture(prevTex, uv));
  vec4 a = clamp(vec4(amin) + smoothstep(vec4(0.06), vec4(0.35), abs(cur - prev)), 0.0, 1.0);
  // Cold: the previous member holds nothing meaningful yet.
  vec4 smoothed = warm > 0.5 ? mix(prev, cur, a) : cur;
  fragColor = clamp(smoothed, vec4(-65000.0), vec4(65000.0));
}
