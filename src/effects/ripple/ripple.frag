

// ---------------------------------------------------------------- QIRA helpers
// uv, P (aspect space), pixel size, the input pixel with its straight colour and luma.
#define SETUP vec2 uv = i_uv / maxUV; vec2 P = toP(uv); vec2 tx = 1.0 / resolution; vec4 s4 = srcPM(uv); float a = s4.a; vec3 s = s4.a > 1e-4 ? s4.rgb / s4.a : vec3(0.0); float L = luma(s);

vec3 S(vec2 p) { return srcRGB(p); }
float LU(vec2 p) { return luma(srcRGB(p)); }
float tick(float r) { return floor(time * r); }
float grain(float amt) { return (hash21(gl_FragCoord.xy + fract(time * 13.7) * 97.0) - 0.5) * amt; }

vec3 rgb2hsv(vec3 c)
{
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, K.wz), vec4(c.gb, K.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + 1e-10)), d / (q.x + 1e-10), q.x);
}
vec3 hsv2rgb(vec3 c)
{
    vec3 p = abs(fract(c.x + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);
}
vec3 hueRGB(float h, float sat) { return hsv2rgb(vec3(fract(h), sat, 1.0)); }
float contrastF(float v, float c) { return clamp((v - 0.5) * (1.0 + 2.0 * c) + 0.5, 0.0, 1.0); }

// Sobel magnitude of the luma, taps r pixels apart.
float edgeMag(vec2 uv, float r)
{
    vec2 o = r / resolution;
    float tl = LU(uv + vec2(-o.x, o.y));
    float tc = LU(uv + vec2(0.0, o.y));
    float tr = LU(uv + vec2(o.x, o.y));
    float ml = LU(uv + vec2(-o.x, 0.0));
    float mr = LU(uv + vec2(o.x, 0.0));
    float bl = LU(uv + vec2(-o.x, -o.y));
    float bc = LU(uv + vec2(0.0, -o.y));
    float br = LU(uv + vec2(o.x, -o.y));
    float gx = (tr + 2.0 * mr + br) - (tl + 2.0 * ml + bl);
    float gy = (tl + 2.0 * tc + tr) - (bl + 2.0 * bc + br);
    return length(vec2(gx, gy));
}

// Disc blur of radius r pixels: centre, eight taps at r and eight at r / 2.
vec3 blurR(vec2 uv, float r)
{
    vec3 sum = S(uv) * 2.0;
    for (int i = 0; i < 8; i++) {
        float an = float(i) * 0.785398 + 0.39;
        vec2 d = vec2(cos(an), sin(an)) / resolution;
        sum += S(uv + d * r);
        sum += S(uv + d * r * 0.5) * 1.5;
    }
    return sum / 22.0;
}

// Voronoi: distances to the nearest and the second nearest feature point.
vec2 vor(vec2 q)
{
    vec2 cell = floor(q);
    float d1 = 9.0;
    float d2 = 9.0;
    for (int y = -1; y <= 1; y++) {
        for (int x = -1; x <= 1; x++) {
            vec2 id = cell + vec2(float(x), float(y));
            float d = length(id + hash22(id) - q);
            if (d < d1) {
                d2 = d1;
                d1 = d;
            } else if (d < d2) {
                d2 = d;
            }
        }
    }
    return vec2(d1, d2);
}

// Relight, blend over the input by Mix and guard the premultiplied result. finishOver takes
// the input pixel at uv (srcPM(uv)) from a caller that has read it already.
vec4 finishOver(vec4 o, vec3 col, float alpha, vec2 uv)
{
    vec3 orig = o.a > 1e-4 ? o.rgb / o.a : vec3(0.0);
    vec3 c = mix(orig, clamp(vol3D(clamp(col, 0.0, 1.0), uv, Volume_3D), 0.0, 1.0), Mix);
    float aa = mix(o.a, clamp(alpha, 0.0, 1.0), Mix);
    return safePM(vec4(c * aa, aa));
}
vec4 finish(vec3 col, float alpha, vec2 uv) { return finishOver(srcPM(uv), col, alpha, uv); }
// ---------------------------------------------------------------- end QIRA helpers

#define MAXB 16
uniform vec4 blobBox[MAXB];    // x0, y0, x1, y1 in uv
uniform vec4 blobInfo[MAXB];   // fade-in alpha, id, area, age in seconds
uniform int blobCount;
// Blobs whose rings may reach each cell of a 32 x 18 grid over uv: 16 bits per cell (bit i for
// blob i), two cells per word, the odd cell in the high half.
uniform uvec4 blobReach[72];

uint reachAt(vec2 uv)
{
    ivec2 c = clamp(ivec2(uv * vec2(32.0, 18.0)), ivec2(0), ivec2(31, 17));
    int cell = c.y * 32 + c.x;
    uint word = blobReach[cell >> 3][(cell >> 1) & 3];
    return (word >> uint((cell & 1) * 16)) & 0xFFFFu;
}

void main()
{
    SETUP
    vec2 disp = vec2(0.0);   // displacement, P units
    vec3 rc = vec3(0.0);     // ring colour
    float ra = 0.0;          // ring coverage
    // Only the blobs that can reach this pixel's cell, in blob order: the others are farther
    // than Radius and would add nothing.
    uint todo = reachAt(uv) & (blobCount >= MAXB ? 0xFFFFu : (1u << uint(max(blobCount, 0))) - 1u);
    while (todo != 0u) {
        int i = findLSB(todo);
        todo &= todo - 1u;
        float al = blobInfo[i].x;
        float id = blobInfo[i].y;
        vec2 c = toP((blobBox[i].xy + blobBox[i].zw) * 0.5);
        float r = length(P - c);
        if (r > Radius) continue;
        float ph = r * Rings * 18.0 - time * Speed * 6.0 - id;
        // Strongest near the centre, zero at Radius, faded out right at the centre.
        float env = (1.0 - r / Radius) * smoothstep(0.0, 0.03, r) * al;
        float ring = smoothstep(0.55, 1.0, sin(ph)) * env * 1.4;
        // Radial push: outwards on one half of each wave, inwards on the other.
        disp += normalize(P - c + 1e-5) * cos(ph) * env * Distort * 0.012;
        rc += hueRGB(Hue + r * 2.0 * Rainbow + id * 0.13, 0.75) * ring;
        ra = max(ra, ring);
    }
    vec4 src = srcPM(uv + vec2(disp.x / ASPECT(), disp.y));
    vec3 col = (src.a > 1e-4 ? src.rgb / src.a : vec3(0.0)) * (1.0 - Dim) + rc;
    fragColor = finishOver(s4, col, max(src.a, clamp(ra, 0.0, 1.0)), uv);
}
