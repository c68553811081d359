#version 410 core
// Body physics over the field grid, in one pass with four outputs:
//   springOut: the spring velocity (rg) and this frame's field signal (b = soft mask, a = luma),
//              from which the next frame forms the temporal derivative;
//   physOut:   the body velocity (rg) and the spring displacement (ba);
//   signalOut: this frame's field signal again (ba of springOut), in a two-channel target;
//   dispOut:   the spring displacement again (ba of physOut), in a two-channel target for the
//              main pass's inertia taps.
// With FX_RG_COPIES 1 (what the frame builds) the field's soft mask and luma come from
// `sigTex`, a two-channel copy of fieldTex's g and a, and at the window's centres, together with
// the previous signal, from `pairTex`: fieldTex's g and a beside the last frame's signalOut. The
// copies hold the same values as fieldTex and physVTex's ba texel for texel, so reads at the
// same coordinates give the same values, with fewer bytes per texel and one read instead of two
// at each centre. With 0 the program reads fieldTex and physVTex themselves.
#ifndef FX_RG_COPIES
#define FX_RG_COPIES 0
#endif
in vec2 uv;
layout(location = 0) out vec4 springOut;
layout(location = 1) out vec4 physOut;
layout(location = 2) out vec2 signalOut;
layout(location = 3) out vec2 dispOut;

uniform sampler2D fieldTex;  // smoothed mask field
uniform sampler2D physTex;   // previous body velocity and displacement
uniform sampler2D physVTex;  // previous spring velocity and field signal
// Quiet blocks: 1 where the flow window reads nothing but zeros (no signal now or a frame ago),
// so that its sums stay 0 and the window may be skipped.
uniform sampler2D quietTex;
uniform float quietOn;
uniform vec2 quietScale;  // blocks per uv unit
#if FX_RG_COPIES
uniform sampler2D sigTex;   // fieldTex's g and a, texel for texel
uniform sampler2D pairTex;  // fieldTex's g and a, and the previous frame's signalOut
#endif
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;

const float kStiffness = 101.0;  // natural frequency of about 1.6 Hz
// Damping ratio 0.35: the spring overshoots visibly before it settles.
const float kDamping = 2.0 * 0.35 * sqrt(101.0);

// The field's soft mask and luma at q.
#if FX_RG_COPIES
vec2 maskLuma(vec2 q) { return texture(sigTex, q).rg; }
#else
vec2 maskLuma(vec2 q) { return texture(fieldTex, q).ga; }
#endif

// The soft mask with a quarter of the luma: tracks the outline and the texture inside it.
float sig(vec2 q) {
  vec2 f = maskLuma(q);
  return 0.75 * f.x + 0.25 * f.y;
}

// Window positions to visit: all 25, or none in a quiet block.
int windowTaps() {
  ivec2 b = min(ivec2(clamp(uv, 0.0, 1.0) * quietScale), textureSize(quietTex, 0) - 1);
  return quietOn > 0.5 && texelFetch(quietTex, b, 0).r > 0.5 ? 0 : 25;
}

void main() {
  vec2 e = fieldTexel;
  vec2 F = maskLuma(uv);
  vec4 P = texture(physTex, uv);
  vec4 V = texture(physVTex, uv);

  // Lucas-Kanade optical flow over a 5 x 5 window at a 1.5-texel step.
  // One loop over the 25 positions, row by row, whose count the compiler cannot know, so that a
  // quiet block pays for no position (unrolled, every texel pays for all of them).
  float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
  int taps = windowTaps();
  for (int t = 0; t < taps; ++t) {
    int i = t % 5 - 2;
    int j = t / 5 - 2;
    vec2 q = uv + vec2(float(i), float(j)) * e * 1.5;
    float gx = (sig(q + vec2(e.x, 0.0)) - sig(q - vec2(e.x, 0.0))) / (2.0 * e.x);
    float gy = (sig(q + vec2(0.0, e.y)) - sig(q - vec2(0.0, e.y))) / (2.0 * e.y);
#if FX_RG_COPIES
    vec4 pair = texture(pairTex, q);
    float s = 0.75 * pair.x + 0.25 * pair.y;  // sig(q)
    vec2 pv = pair.zw;
#else
    float s = sig(q);
    vec2 pv = texture(physVTex, q).ba;
#endif
    float gt = (s - (0.75 * pv.x + 0.25 * pv.y)) / dt;
    float wq = exp(-float(i * i + j * j) * 0.25);
    sxx += gx * gx * wq;
    sxy += gx * gy * wq;
    syy += gy * gy * wq;
    sxt += gx * gt * wq;
    syt += gy * gt * wq;
  }
  float tr = sxx + syy;
  float lambda = tr * 0.02 + 0.001;  // Tikhonov: keeps flat windows from blowing up
  float det = (sxx + lambda) * (syy + lambda) - sxy * sxy;
  vec2 vn = -vec2((syy + lambda) * sxt - sxy * syt, (sxx + lambda) * syt - sxy * sxt) /
            max(det, 0.000001);
  vn = clamp(vn, -4.0, 4.0);
  // Flow slower than 0.03 uv per second is keying and sensor noise.
  vn *= smoothstep(0.03, 0.09, length(vn));
  float w = smoothstep(20.0, 200.0, tr) * warm;  // flow only where the window has structure

  // Neighbour velocity on a ring of 2.5 texels; velocities from inside the body weigh more.
  vec2 nbrSum = vec2(0.0);
  float nbrWeight = 0.0;
  for (int k = 0; k < 8; ++k) {
    float angle = 6.2831853 * float(k) / 8.0;
    vec2 q = uv + vec2(cos(angle), sin(angle)) * e * 2.5;
    float wk = 0.3 + maskLuma(q).x;
    nbrSum += texture(physTex, q).rg * wk;
    nbrWeight += wk;
  }
  vec2 nbr = nbrSum / nbrWeight;

  float inside = smoothstep(0.3, 0.7, F.x);
  float keep = exp(-dt * mix(4.0, 1.5, inside));
  vec2 vel = mix(mix(nbr, P.rg, 0.35) * keep, vn, w * 0.6) * warm;

  vec2 acc = clamp((vel - P.rg) / dt, -6.0, 6.0);
  vec2 sv = V.rg + (-kStiffness * P.ba - kDamping * V.rg - acc * 3.0 * inertia) * dt;
  vec2 d = clamp(P.ba + sv * dt, -0.08, 0.08);

  springOut = vec4(sv * warm, F);
  physOut = vec4(vel, d * warm);
  signalOut = F;
  dispOut = d * warm;
}
