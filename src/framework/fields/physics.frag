#version 410 core
// Body physics over the field grid, in one pass with two outputs:
//   springOut: the spring velocity (rg) and this frame's field signal (b = soft mask, a = luma),
//              from which the next frame forms the temporal derivative;
//   physOut:   the body velocity (rg) and the spring displacement (ba).
// The program is built twice: with FX_FLOW_PREPASS 1 the optical-flow window reads the
// gradients of the physics pre-pass (`flowTex`); with 0 it differences the signal itself, which
// the frame uses within three texels of the border, where clamping makes the two differ.
#ifndef FX_FLOW_PREPASS
#define FX_FLOW_PREPASS 0
#endif
in vec2 uv;
layout(location = 0) out vec4 springOut;
layout(location = 1) out vec4 physOut;

uniform sampler2D fieldTex;  // smoothed mask field
uniform sampler2D physTex;   // previous body velocity and displacement
uniform sampler2D physVTex;  // previous spring velocity and field signal
#if FX_FLOW_PREPASS
uniform sampler2D flowTex;   // pre-pass: signal, gradients, temporal derivative
#endif
// Quiet blocks: 1 where the flow window reads nothing but zeros (no signal now or a frame ago),
// so that its sums stay 0 and the window may be skipped.
uniform sampler2D quietTex;
uniform float quietOn;
uniform vec2 quietScale;  // blocks per uv unit
uniform vec2 fieldTexel;
uniform float dt;
uniform float warm;
uniform float inertia;

const float kStiffness = 101.0;  // natural frequency of about 1.6 Hz
// Damping ratio 0.35: the spring overshoots visibly before it settles.
const float kDamping = 2.0 * 0.35 * sqrt(101.0);

// The soft mask with a quarter of the luma: tracks the outline and the texture inside it.
float sig(vec2 q) {
  vec4 f = texture(fieldTex, q);
  return 0.75 * f.g + 0.25 * f.a;
}

// The window's Gaussian weights exp(-(i i + j j) / 4), by i i + j j (0, 1, 2, 4, 5 and 8 occur).
const float kWindowWeight[9] = float[](1.0, 0.778800786, 0.606530666, 0.0, 0.36787945,
                                       0.286504805, 0.0, 0.0, 0.135335281);

// Window positions to visit: all 25, or none in a quiet block.
int windowTaps() {
  ivec2 b = min(ivec2(clamp(uv, 0.0, 1.0) * quietScale), textureSize(quietTex, 0) - 1);
  return quietOn > 0.5 && texelFetch(quietTex, b, 0).r > 0.5 ? 0 : 25;
}

void main() {
  vec2 e = fieldTexel;
  vec4 F = texture(fieldTex, uv);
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
#if FX_FLOW_PREPASS
    vec4 flow = texture(flowTex, q);
    float gx = flow.y;
    float gy = flow.z;
    float gt = flow.w;
#else
    float gx = (sig(q + vec2(e.x, 0.0)) - sig(q - vec2(e.x, 0.0))) / (2.0 * e.x);
    float gy = (sig(q + vec2(0.0, e.y)) - sig(q - vec2(0.0, e.y))) / (2.0 * e.y);
    vec4 pv = texture(physVTex, q);
    float gt = (sig(q) - (0.75 * pv.b + 0.25 * pv.a)) / dt;
#endif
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
    float wk = 0.3 + texture(fieldTex, q).g;
    nbrSum += texture(physTex, q).rg * wk;
    nbrWeight += wk;
  }
  vec2 nbr = nbrSum / nbrWeight;

  float inside = smoothstep(0.3, 0.7, F.g);
  float keep = exp(-dt * mix(4.0, 1.5, inside));
  vec2 vel = mix(mix(nbr, P.rg, 0.35) * keep, vn, w * 0.6) * warm;

  vec2 acc = clamp((vel - P.rg) / dt, -6.0, 6.0);
  vec2 sv = V.rg + (-kStiffness * P.ba - kDamping * V.rg - acc * 3.0 * inertia) * dt;
  vec2 d = clamp(P.ba + sv * dt, -0.08, 0.08);

  springOut = vec4(sv * warm, F.g, F.a);
  physOut = vec4(vel, d * warm);
}
