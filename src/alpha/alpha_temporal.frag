#version 410 core
// Temporal smoothing of the network's mask, at the mask's own size. A texel keeps part of its
// last value only where the mask barely changed (the network's flicker); where it changed by
// much (a body moving in or out) it takes the new value at once, so nothing trails behind a
// moving body. Non-finite values count as 0. Mirrors TemporalKeep (alpha_controls.cpp).
in vec2 uv;
out vec4 fragColor;

uniform sampler2D current;   // the network's mask, the person's probability in red
uniform sampler2D previous;  // this pass's last result; both the target's size
uniform float smoothAmount;  // 0..1; 0 passes the mask through unchanged
uniform float warm;          // 0: no history yet (first frame, another model or region)

float Finite(float v) { return (isnan(v) || isinf(v)) ? 0.0 : v; }

void main() {
  // Texel by texel: a non-finite texel of the network's must not spread to its neighbours.
  ivec2 texel = ivec2(gl_FragCoord.xy);
  float now = clamp(Finite(texelFetch(current, texel, 0).r), 0.0, 1.0);
  float result = now;
  if (warm > 0.5 && smoothAmount > 0.0) {
    float last = texelFetch(previous, texel, 0).r;
    float follow = smoothstep(0.04, 0.25, abs(now - last));
    result = mix(now, last, 0.9 * smoothAmount * (1.0 - follow));
  }
  fragColor = vec4(result, 0.0, 0.0, 1.0);
}
