#version 410 core
// Stab pass: steadies the alpha edge of the input over time. Only alpha is averaged; the colour
// always comes from the newest frame with enough coverage, so moving colour never smears.
// The input is read over its whole texture (no maxUV): the output keeps the input's layout.
// With FX_STAB_FETCH 1 (the frame's program while the pass is as large as its input, so that
// every read lies on a texel centre) the two texels are fetched: the same values as the filtered
// reads, without the filter's work.
#ifndef FX_STAB_FETCH
#define FX_STAB_FETCH 0
#endif
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

void main() {
#if FX_STAB_FETCH
  ivec2 p = ivec2(gl_FragCoord.xy);
  vec4 cur = texelFetch(inputTexture, p, 0);
  vec4 prev = texelFetch(prevTex, p, 0);
#else
  vec4 cur = texture(inputTexture, uv);
  vec4 prev = texture(prevTex, uv);
#endif

  // Large alpha changes (a person stepping in) follow at once; small jitter is averaged.
  float k = clamp(amin + smoothstep(0.1, 0.45, abs(cur.a - prev.a)), 0.0, 1.0);
  float a = warm > 0.5 ? mix(prev.a, cur.a, k) : cur.a;
  // The pair is stored at 8 bits: a step of half a level or less rounds back to prev, so a
  // fading edge would never reach cur and stay a level or a few above it (a faint trail where
  // the person was, whose straight colour is only 0 or 1 per channel). Such a step goes one
  // level towards cur instead, or to cur when it is nearer; a step of up to 0.6 levels would
  // round to that level anyway, and a larger step is left alone.
  float d = cur.a - prev.a;
  if (warm > 0.5 && abs(d * k) < 0.6 / 255.0) {
    a = prev.a + clamp(d, -1.0 / 255.0, 1.0 / 255.0);
  }

  vec3 straight = vec3(0.0);
  if (cur.a > 0.02) {
    straight = cur.rgb / cur.a;
  } else if (prev.a > 0.001) {
    straight = prev.rgb / prev.a;
  }
  fragColor = vec4(straight * a, a);
}
