// ---------------------------------------------------------------- ZulFX common
// Shared vocabulary of every effect program. Positions are uv (0..1 over the visible picture,
// origin bottom-left) unless a name says P (uv with x scaled by the aspect ratio, height 1).
// Colours are premultiplied unless a name says otherwise. The assembly reroutes the calls of
// smoothstep, normalize, sqrt, pow, atan, log2 and log to guarded versions, so the plain names
// are used here.

// Part of the host texture that holds the picture: texture coordinate = uv * maxUV.
uniform vec2 maxUV;
// r person mask, g soft mask, b wide mask, a luma * alpha; 480 texels wide.
uniform sampler2D maskField;
uniform vec2 fieldTexel;
// Bars elapsed on the host's beat clock.
uniform float beatClock;

// r motion history, g raw motion of this frame, b luma.
uniform sampler2D motionField;
vec4 motionAt(vec2 p) { return texture(motionField, clamp(p, 0.0, 1.0)); }

// rg body velocity (uv per second), ba spring displacement of the lagging body (uv).
uniform sampler2D physField;
vec2 bodyVel(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).rg; }
vec2 inertiaD(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).ba; }

// The effect's own memory, as the previous frame left it.
uniform sampler2D stateTex;
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;

// Past frames, newest first, with their ages in seconds.
uniform sampler2D echoTex0;
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;
uniform int echoCount;
vec4 echoAt(int i, vec2 p)
{
    vec2 q = clamp(p, 0.0, 1.0);
    if (i == 0) return texture(echoTex0, q);
    if (i == 1) return texture(echoTex1, q);
    if (i == 2) return texture(echoTex2, q);
    return texture(echoTex3, q);
}

vec4 stateAt(vec2 p) { return texture(stateTex, clamp(p, 0.0, 1.0)); }
// Unfiltered, so per-cell data in a smaller texture reads back unchanged.
vec4 stateCell(vec2 p)
{
    ivec2 size = textureSize(stateTex, 0);
    ivec2 cell = clamp(ivec2(floor(p * vec2(size))), ivec2(0), size - 1);
    return texelFetch(stateTex, cell, 0);
}

// Output of the pre-pass (the smooth, expensive part drawn smaller).
uniform sampler2D preTex;
uniform vec2 preTexel;
vec4 preAt(vec2 p) { return texture(preTex, clamp(p, 0.0, 1.0)); }
vec4 preCell(vec2 p)
{
    ivec2 size = textureSize(preTex, 0);
    ivec2 cell = clamp(ivec2(floor(p * vec2(size))), ivec2(0), size - 1);
    return texelFetch(preTex, cell, 0);
}

#define PI 3.14159265359
#define TAU 6.28318530718

// ---- coordinates
float ASPECT() { return resolution.x / max(resolution.y, 1.0); }
float PX() { return 1.0 / max(resolution.y, 1.0); }
vec2 toP(vec2 uv) { return vec2(uv.x * ASPECT(), uv.y); }
vec2 toUV(vec2 P) { return vec2(P.x / ASPECT(), P.y); }
// Counter-clockwise: columns (cos a, sin a) and (-sin a, cos a).
mat2 rot2(float a)
{
    float c = cos(a);
    float s = sin(a);
    return mat2(c, s, -s, c);
}

// ---- hashes (no sin: identical on every driver), all in 0..1
float hash11(float p)
{
    p = fract(p * 0.1031);
    p *= p + 33.33;
    p *= p + p;
    return fract(p);
}
float hash21(vec2 p)
{
    vec3 q = fract(vec3(p.xyx) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}
vec2 hash22(vec2 p)
{
    vec3 q = fract(vec3(p.xyx) * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yzx + 33.33);
    return fract((q.xx + q.yz) * q.zy);
}
vec3 hash32(vec2 p)
{
    vec3 q = fract(vec3(p.xyx) * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yxz + 33.33);
    return fract((q.xxy + q.yzz) * q.zyx);
}

// ---- noise
float vnoise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float lo = mix(hash21(i), hash21(i + vec2(1.0, 0.0)), u.x);
    float hi = mix(hash21(i + vec2(0.0, 1.0)), hash21(i + vec2(1.0, 1.0)), u.x);
    return mix(lo, hi, u.y);
}

// 3D simplex noise with the mod-289 permutation polynomial, about -1..1.
vec3 _m289(vec3 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec4 _m289(vec4 x) { return x - floor(x * (1.0 / 289.0)) * 289.0; }
vec4 _perm(vec4 x) { return _m289((x * 34.0 + 1.0) * x); }
vec4 _tis(vec4 r) { return 1.79284291400159 - 0.85373472095314 * r; }
float snoise(vec3 v)
{
    const vec2 C = vec2(1.0 / 6.0, 1.0 / 3.0);   // unskew, skew

    // The simplex cell and the corner offsets, ordered by the fractional coordinates.
    vec3 i = floor(v + dot(v, C.yyy));
    vec3 x0 = v - i + dot(i, C.xxx);
    vec3 g = step(x0.yzx, x0.xyz);
    vec3 l = 1.0 - g;
    vec3 i1 = min(g.xyz, l.zxy);
    vec3 i2 = max(g.xyz, l.zxy);
    vec3 x1 = x0 - i1 + C.xxx;
    vec3 x2 = x0 - i2 + C.yyy;
    vec3 x3 = x0 - 0.5;

    i = _m289(i);
    vec4 p = _perm(_perm(_perm(i.z + vec4(0.0, i1.z, i2.z, 1.0))
                         + i.y + vec4(0.0, i1.y, i2.y, 1.0))
                   + i.x + vec4(0.0, i1.x, i2.x, 1.0));

    // Gradients: a 7 x 7 grid folded onto an octahedron.
    const float n7 = 0.142857142857;
    vec4 j = p - 49.0 * floor(p * n7 * n7);
    vec4 gx = floor(j * n7);
    vec4 gy = floor(j - 7.0 * gx);
    vec4 x = gx * (2.0 * n7) + (0.5 * n7 - 1.0);
    vec4 y = gy * (2.0 * n7) + (0.5 * n7 - 1.0);
    vec4 h = 1.0 - abs(x) - abs(y);
    vec4 b0 = vec4(x.xy, y.xy);
    vec4 b1 = vec4(x.zw, y.zw);
    vec4 s0 = floor(b0) * 2.0 + 1.0;
    vec4 s1 = floor(b1) * 2.0 + 1.0;
    vec4 sh = -step(h, vec4(0.0));
    vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
    vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;
    vec3 g0 = vec3(a0.xy, h.x);
    vec3 g1 = vec3(a0.zw, h.y);
    vec3 g2 = vec3(a1.xy, h.z);
    vec3 g3 = vec3(a1.zw, h.w);
    vec4 norm = _tis(vec4(dot(g0, g0), dot(g1, g1), dot(g2, g2), dot(g3, g3)));
    g0 *= norm.x;
    g1 *= norm.y;
    g2 *= norm.z;
    g3 *= norm.w;

    vec4 m = max(0.6 - vec4(dot(x0, x0), dot(x1, x1), dot(x2, x2), dot(x3, x3)), 0.0);
    m = m * m;
    return 42.0 * dot(m * m, vec4(dot(g0, x0), dot(g1, x1), dot(g2, x2), dot(g3, x3)));
}

// 0..1 (the sum of the five amplitudes is 0.96875)
float fbm2(vec2 p)
{
    float sum = 0.0;
    float amp = 0.5;
    for (int o = 0; o < 5; o++) {
        sum += amp * vnoise(p);
        p = (rot2(0.5) * p) * 2.03 + 11.7;
        amp *= 0.5;
    }
    return sum / 0.96875;
}
// about 0..1
float fbm3(vec3 p)
{
    float sum = 0.0;
    float amp = 0.5;
    for (int o = 0; o < 4; o++) {
        sum += amp * snoise(p);
        p = p * 2.02 + vec3(5.1, 1.7, 9.3);
        amp *= 0.5;
    }
    return 0.5 + 0.5 * sum / 0.9375;
}

// ---- picture and masks
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
vec4 srcPM(vec2 p) { return texture(inputTexture, clamp(p, 0.0, 1.0) * maxUV); }
vec3 srcRGB(vec2 p)
{
    vec4 c = srcPM(p);
    return c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
}
// Full-resolution person mask under the same options as the mask field.
float maskAt(vec2 p)
{
    vec4 c = srcPM(p);
    if (Scope < 0.5) return 1.0;
    int m = int(floor(Mask_Source + 0.5));
    if (m == 1) {
        vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
        return smoothstep(Luma_Key - 0.04, Luma_Key + 0.04, luma(s)) * (c.a >= 1e-4 ? 1.0 : 0.0);
    }
    return c.a;
}
vec4 field(vec2 p) { return texture(maskField, clamp(p, 0.0, 1.0)); }

// The mask field around uv as a surface, for vol3D and make3DPM: central differences two texels
// either side of the body height (0.65 wide + 0.35 soft mask), of the luma (inside the person
// only) and of the sharp mask.
void fxReliefGradients(vec2 uv, out vec4 F, out vec2 gB, out vec2 gL, out vec2 gM)
{
    vec2 e = fieldTexel * 2.0;
    F = field(uv);
    vec4 Fx1 = field(uv + vec2(e.x, 0.0));
    vec4 Fx0 = field(uv - vec2(e.x, 0.0));
    vec4 Fy1 = field(uv + vec2(0.0, e.y));
    vec4 Fy0 = field(uv - vec2(0.0, e.y));
    gB = vec2((Fx1.b * 0.65 + Fx1.g * 0.35) - (Fx0.b * 0.65 + Fx0.g * 0.35),
              (Fy1.b * 0.65 + Fy1.g * 0.35) - (Fy0.b * 0.65 + Fy0.g * 0.35));
    gL = vec2(Fx1.a - Fx0.a, Fy1.a - Fy0.a) * (F.r >= 0.2 ? 1.0 : 0.0);
    gM = vec2(Fx1.r - Fx0.r, Fy1.r - Fy0.r);
}

// ---- relighting: the body as a height field (0.65 wide mask + 0.35 soft mask, luma relief
// inside the person), lit so that a flat surface keeps its look.
vec3 vol3D(vec3 col, vec2 uv, float amt)
{
    if (amt <= 0.001) return col;
    vec4 F;
    vec2 gB, gL, gM;
    fxReliefGradients(uv, F, gB, gL, gM);
    vec3 N = normalize(vec3(-(gB * 7.0 + gM * 1.2 + gL * 1.8), 1.0));

    vec3 Ld = normalize(vec3(-0.45, 0.55, 0.7));
    vec3 H = normalize(Ld + vec3(0.0, 0.0, 1.0));
    // Diffuse and specular of a surface facing the viewer: dividing by them keeps flat areas as they were.
    float flatD = 0.3 + Ld.z;
    float flatS = pow(H.z, 40.0);
    float dif = (0.3 + clamp(dot(N, Ld), 0.0, 1.0)) / flatD;
    float rim = pow(1.0 - clamp(N.z, 0.0, 1.0), 1.6);
    float spc = max(pow(clamp(dot(N, H), 0.0, 1.0), 40.0) - flatS, 0.0);
    float ao = F.b > 0.98 ? 1.0 : smoothstep(0.0, 0.6, F.b) * 0.45 + 0.55;
    vec3 lit = col * dif * ao + (col * 0.6 + 0.4) * rim * 0.7 + spc * 0.55;
    return mix(col, lit, amt * smoothstep(0.02, 0.25, F.r + F.g * 0.5));
}
vec4 vol3DPM(vec4 pm, vec2 uv, float amt)
{
    vec3 c = pm.a > 1e-4 ? pm.rgb / pm.a : vec3(0.0);
    return vec4(vol3D(c, uv, amt) * pm.a, pm.a);
}
// Gradient of mask-field channel ch (0 r, 1 g, 2 b, 3 a) per uv unit; points into the person.
vec2 fieldGrad(vec2 p, int ch)
{
    vec2 e = fieldTexel * 1.5;
    vec4 a = field(p + vec2(e.x, 0.0));
    vec4 b = field(p - vec2(e.x, 0.0));
    vec4 c = field(p + vec2(0.0, e.y));
    vec4 d = field(p - vec2(0.0, e.y));
    return vec2((a[ch] - b[ch]) / (2.0 * e.x), (c[ch] - d[ch]) / (2.0 * e.y));
}

// ---- colour and output
vec3 grad4(float t, vec3 a, vec3 b, vec3 c, vec3 d)
{
    t = clamp(t, 0.0, 1.0) * 3.0;
    if (t < 1.0) return mix(a, b, t);
    if (t < 2.0) return mix(b, c, t - 1.0);
    return mix(c, d, t - 2.0);
}
vec3 hex(int h) { return vec3((h >> 16) & 255, (h >> 8) & 255, h & 255) / 255.0; }
vec4 outPM(vec3 c, float a)
{
    a = clamp(a, 0.0, 1.0);
    return vec4(clamp(c, 0.0, 1.0) * a, a);
}
// Final guard: a valid premultiplied colour. Channels above alpha would show as a bright
// fringe in the host's compositing.
vec4 safePM(vec4 c)
{
    if (any(isnan(c)) || any(isinf(c))) return vec4(0.0);
    c = clamp(c, 0.0, 1.0);
    return vec4(min(c.rgb, vec3(c.a)), c.a);
}
vec4 over(vec4 top, vec4 under) { return top + under * (1.0 - top.a); }
// ---------------------------------------------------------------- end common

// ---- physics in P space
vec2 bodyVelP(vec2 p)
{
    vec2 v = bodyVel(p) * 1.6;
    return vec2(v.x * ASPECT(), v.y);
}
vec2 inertiaP(vec2 p)
{
    vec2 d = inertiaD(p);
    return vec2(d.x * ASPECT(), d.y) * Inertia;
}

// ---- 2D to 3D
// Glossy tube along the contour where the wide mask equals 0.5 + inset * 0.2.
vec4 rimTube3(vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset, float lumpy)
{
    if (width <= 0.001) return vec4(0.0);
    float hw = 0.05 + 0.14 * width;
    float cb = 0.5 + inset * 0.2;
    vec2 pp = uv * vec2(resolution.x / resolution.y, 1.0);
    float nz = (fbm2(pp * 7.0 + vec2(0.0, time * 0.1)) - 0.5) * lumpy * 1.2;
    float b = field(uv).b;
    float w = 1.0 - abs(b - cb) / hw + nz;
    if (w <= 0.0) return vec4(0.0);
    vec2 e = fieldTexel * 1.5;
    float wx = abs(field(uv + vec2(e.x, 0.0)).b - cb) - abs(field(uv - vec2(e.x, 0.0)).b - cb);
    float wy = abs(field(uv + vec2(0.0, e.y)).b - cb) - abs(field(uv - vec2(0.0, e.y)).b - cb);
    float prof = sqrt(clamp(w, 0.0, 1.0));
    vec3 N = normalize(vec3(vec2(wx, wy) / hw * 5.0 / max(prof, 0.2) + vec2(nz, nz) * 0.6, 1.0));
    vec3 Ld = normalize(vec3(-0.4, 0.6, 0.7));
    float df = max(dot(N, Ld), 0.0);
    vec3 R = -Ld - 2.0 * dot(N, -Ld) * N;
    float sp = pow(max(R.z, 0.0), 20.0 + 60.0 * gloss);
    float fr = (1.0 - N.z) * (1.0 - N.z);
    vec3 col = mix(c0, c1, df) * (0.45 + 0.7 * df) + hi * sp * (0.4 + gloss) + c1 * fr * 0.35;
    float al = smoothstep(0.0, 0.15, w);
    return vec4(col * al, al);
}

// Turns a finished 2D effect into a lit figure with an edge tube and a drop shadow. `quiet`
// says that every mask-field tap of the step reads 0 here (a quiet block of the frame: the main
// pass's tiles, main_tiles.vert): the relief is then flat, there is neither tube nor shadow, and
// none of the taps is taken.
vec4 make3DPM(vec4 fx, vec2 uv, float relief, float edge, float shadow, bool quiet)
{
    vec4 F = vec4(0.0);
    vec2 gB = vec2(0.0), gL = vec2(0.0), gM = vec2(0.0);
    if (!quiet) fxReliefGradients(uv, F, gB, gL, gM);
    vec3 N = normalize(vec3(-(gB * 7.5 + gL * 2.2) * relief, 1.0));
    vec3 c = fx.a > 1e-4 ? fx.rgb / fx.a : vec3(0.0);
    float cm = max(c.r, max(c.g, c.b));
    vec3 hueC = cm > 1e-3 ? c / cm : vec3(1.0);

    // The key light swings with the body so that highlights slide as on a turning object.
    vec2 bv = bodyVel(uv) * 1.6;
    vec3 V = vec3(0.0, 0.0, 1.0);
    vec3 Lk = normalize(vec3(-0.45 - bv.x * 0.5, 0.62 - bv.y * 0.5, 0.62));
    vec3 Lr = normalize(vec3(0.75, 0.25, -0.35));
    vec3 Lf = normalize(vec3(0.5, -0.3, 0.8));
    float dk = max(dot(N, Lk), 0.0);
    float df = max(dot(N, Lf), 0.0);
    float wrapR = clamp((dot(N, Lr) + 0.55) / 1.55, 0.0, 1.0);
    float fres = pow(1.0 - max(N.z, 0.0), 2.5);
    vec3 Hk = normalize(Lk + V);
    float coat = pow(max(dot(N, Hk), 0.0), 110.0);
    float broad = pow(max(dot(N, Hk), 0.0), 14.0);
    float ao = mix(0.55, 1.0, smoothstep(0.45, 0.92, F.b));
    vec3 lit = c * (vec3(1.0, 0.96, 0.9) * dk + vec3(0.75, 0.85, 1.0) * df * 0.28 + 0.4) * ao
             + vec3(1.0, 0.97, 0.92) * (coat * 0.95 + broad * 0.18)
             + mix(vec3(0.65, 0.8, 1.0), hueC, 0.65) * fres * wrapR * 0.9;
    lit = 1.0 - exp(-lit * 1.7);
    float g = dot(lit, vec3(0.299, 0.587, 0.114));
    lit = g + (lit - g) * 1.18;
    vec4 res = vec4(mix(c, lit, clamp(relief * 1.1, 0.0, 1.0)) * fx.a, fx.a);
    if (quiet) return res;

    // Edge tube in the effect's own colour, or the picture's just inside the outline.
    vec2 gw = fieldGrad(uv, 2);
    vec2 inw = length(gw) > 1e-3 ? normalize(gw) * 0.015 : vec2(0.0);
    vec4 s4 = srcPM(uv + inw);
    vec3 tint = fx.a > 0.25 ? c : (s4.a > 1e-3 ? s4.rgb / s4.a : vec3(0.6));
    vec4 rim = rimTube3(uv, edge, tint * 0.3, tint * 1.15 + 0.05, vec3(1.0), 0.9, 0.35, 0.55);
    res = over(rim, res);

    // Soft drop shadow plus a tight contact shadow, both to the lower right of the figure (the
    // farthest taps of the step: StudioTapReach counts them).
    float sh = smoothstep(0.05, 0.55, field(uv + vec2(-0.02, 0.032)).b) * 0.55
             + smoothstep(0.3, 0.6, field(uv + vec2(-0.004, 0.006)).b) * 0.35;
    return over(res, vec4(0.0, 0.0, 0.0, clamp(sh * shadow, 0.0, 0.9) * (1.0 - res.a)));
}
vec4 make3DPM(vec4 fx, vec2 uv, float relief, float edge, float shadow)
{
    return make3DPM(fx, uv, relief, edge, shadow, false);
}

// Lays a premultiplied overlay onto a straight colour and its alpha; the result stays straight.
void hudOver(inout vec3 col, inout float alpha, vec4 hud)
{
    float na = hud.a + alpha * (1.0 - hud.a);
    if (na > 1e-4) col = (hud.rgb + col * alpha * (1.0 - hud.a)) / na;
    alpha = na;
}
