#version 410 core
// Stab pass: steadies the alpha edge of the input over time. Only alpha is averaged; the colour
// always comes from the newest frame with enough coverage, so moving colour never smears.
// The input is read over its whole texture (no maxUV): the output keeps the input's layout.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

void main() {
  vec4 cur = texture(inputTexture, uv);
  vec4 prev = texture(prevTex, uv);

  // Large alpha changes (a person stepping in) follow at once; small jitter is averaged.
  float k = clamp(amin + smoothstep(0.1, 0.45, abs(cur.a - prev.a)), 0.0, 1.0);
  float a = warm > 0.5 ? mix(prev.a, cur.a, k) : cur.a;

  vec3 straight = vec3(0.0);
  if (cur.a > 0.02) {
    straight = cur.rgb / cur.a;
  } else if (prev.a > 0.001) {
    straight = prev.rgb / prev.a;
  }
  fragColor = vec4(straight * a, a);
}
