// Debris render: the final picture of a debris frame. The effect's picture (scaled up from the
// intermediate target) lies over the pieces behind the performer, their glow and their floor
// shadows; the pieces in front lie over it. Each piece is drawn in its material's shape from
// its atlas tile, turned, flipped in 3D, lit by the room, motion-blurred, melted at the end of
// its life and dimmed with depth.
//
// Normally the pass is drawn tile by tile (debris_tiles.vert), only over the tiles some piece
// can touch, after the picture pass has filled the viewport; each pixel visits only the pieces
// its tile's culling bits name (in increasing order, so later pieces still lie over earlier
// ones). Built with DEBRIS_ALL_PIECES it is drawn over the whole viewport and visits all 96 for
// every pixel: the plain form, kept as the reference the culled form is held to. With
// DEBRIS_UNBOUNDED_REACH as well it draws each piece wherever its coverage shows, with no reach
// test: what tests hold the reach to.
//
// The program is built once per shape (DEBRIS_SHAPE, the material's `mShape`), so that a pixel
// runs the code of one shape only: software rasterisers run every branch a fragment might take.
out vec4 fragColor;

uniform sampler2D fxTex;
uniform sampler2D atlasTex;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
#ifdef DEBRIS_ALL_PIECES
in vec2 uv;
#else
flat in uvec4 tileBits;
flat in vec4 tileBox;         // the tile's pixels from the viewport's corner, [xy, zw)
uniform vec2 outOrigin;       // the viewport's corner in the framebuffer, pixels
uniform vec2 outSize;         // the viewport's size, pixels
uniform sampler2D screenTex;  // where the pieces land (debris_screen.frag)
vec2 uv;                      // the pixel's place in the viewport, 0 .. 1
#endif

uniform float mAdditive;
uniform int mShape;  // the shape the program was built for; kShape decides
const int kShape = DEBRIS_SHAPE;

const float PI = 3.14159;
const float TAU = 6.28318;

vec3 unpm(vec4 c, vec3 fallback) { return c.a > 0.001 ? c.rgb / c.a : fallback; }

float satan(float y, float x) { return abs(x) + abs(y) < 1e-20 ? 0.0 : atan(y, x); }

// What the pixel has gathered so far.
vec2 P;
vec4 front = vec4(0.0);
vec4 back = vec4(0.0);
vec3 glowFront = vec3(0.0);
vec3 glowBack = vec3(0.0);
float floorShadow = 0.0;

// Light the surrounding picture bounces onto a piece: the same for every piece of the pixel.
vec3 roomLightHere()
{
    vec4 envS = texture(fxTex, uv + vec2(0.05 / aspect, 0.0)) + texture(fxTex, uv - vec2(0.05 / aspect, 0.0))
                + texture(fxTex, uv + vec2(0.0, 0.05)) + texture(fxTex, uv - vec2(0.0, 0.05));
    return unpm(envS * 0.25, vec3(0.0)) * min(envS.a * 0.25 + 0.15, 1.0);
}

// The picture just above the floor under the pixel, bounced up onto pieces near it.
vec3 floorLightHere(vec3 env) { return unpm(texture(fxTex, vec2(uv.x, 0.04)), env); }

#ifdef DEBRIS_ALL_PIECES
vec3 roomLight() { return roomLightHere(); }
vec3 floorLight(vec3 env) { return floorLightHere(env); }
#else
// Fetched once per pixel before its pieces are drawn (a branch around the fetches would not
// spare them on a software rasteriser, which runs every branch of a fragment), by the shapes
// that use them: glints and sparks are light of their own, and a drop takes no floor light.
const bool kLitByRoom = kShape != 5 && kShape != 6;
const bool kLitByFloor = kLitByRoom && kShape != 3;
vec3 envLight = vec3(0.0);
vec3 bounceLight = vec3(0.0);
vec3 roomLight() { return envLight; }
vec3 floorLight(vec3 env) { return bounceLight; }
#endif

vec4 tile(int i, vec2 w)
{
    vec2 origin = vec2(float(i % 12), float(i / 12));
    return texture(atlasTex, (origin + w) / vec2(12.0, 8.0));
}

// The colour at the middle of piece i's atlas tile.
#ifdef DEBRIS_ALL_PIECES
vec4 tileCentre(int i) { return tile(i, vec2(0.5)); }
#else
vec4 tileCentre(int i) { return texelFetch(screenTex, ivec2(i, 2), 0); }  // the screen pass's row 2
#endif

float specular(vec3 n, float power) { return pow(max(dot(reflect(-Lk, n), vec3(0.0, 0.0, 1.0)), 0.0), power); }

void drawPiece(int i, PieceReach r, PieceLook k, vec2 d0);

#ifdef DEBRIS_ALL_PIECES
void visit(int i)
{
    vec4 s0 = texelFetch(s0Tex, ivec2(i, 0), 0);
    vec4 s1 = texelFetch(s1Tex, ivec2(i, 0), 0);
    vec4 s2 = texelFetch(s2Tex, ivec2(i, 0), 0);
    vec4 s3 = texelFetch(s3Tex, ivec2(i, 0), 0);
    PieceReach r = pieceReach(s0, s1, s2, s3, kShape);
    float life = s1.r;

    if (s0.y - 0.03 < 0.2 && uv.y < 0.08) floorShadow = max(floorShadow, contactShadow(P, r, s0.y, life));
#ifndef DEBRIS_UNBOUNDED_REACH
    if (segmentDistance2(P, r.centre, r.half_) > r.ext * r.ext) return;
#endif
    if (life <= 0.0) return;
    drawPiece(i, r, pieceLook(r, s0, s1, s2, s3, kShape), P - r.cp);
}
#else
// The next piece of a set of piece bits, taken out of the set (lowest first).
int takeNext(inout uvec4 bits)
{
    int i;
    if (bits.x != 0u) {
        i = findLSB(bits.x);
        bits.x &= bits.x - 1u;
    } else if (bits.y != 0u) {
        i = 32 + findLSB(bits.y);
        bits.y &= bits.y - 1u;
    } else {
        i = 64 + findLSB(bits.z);
        bits.z &= bits.z - 1u;
    }
    return i;
}

bool anyBits(uvec4 bits) { return (bits.x | bits.y | bits.z) != 0u; }

// The tile's pieces from their screen texels, two fetches each (where the reach lies, and the
// contact shadow's falloff and place): their contact shadows here, and the set of those whose
// reach holds the pixel (never a dead one: its squared reach is -1). A tile is drawn only when
// some piece may touch it, so the loop tests at its end (a software rasteriser would run a
// test-first loop's body once more).
uvec4 piecesInReach(uvec4 bits)
{
    uvec4 near = uvec4(0u);
    if (!anyBits(bits)) return near;
    do {
        int i = takeNext(bits);
        vec4 a = texelFetch(screenTex, ivec2(i, 0), 0);
        vec4 b = texelFetch(screenTex, ivec2(i, 1), 0);
        if (a.w > 0.0 && uv.y < 0.08) {
            vec2 sp = vec2(P.x - b.w, (P.y - 0.03) * 5.0);
            floorShadow = max(floorShadow, exp(-dot(sp, sp) * b.z) * a.w);
        }
        if (!(segmentDistance2(P, a.xy, b.xy) > a.z)) {
            uint bit = 1u << uint(i & 31);  // selects, not a variable index into the vector
            near |= uvec4(i < 32 ? bit : 0u, i >= 32 && i < 64 ? bit : 0u, i >= 64 ? bit : 0u, 0u);
        }
    } while (anyBits(bits));
    return near;
}

// Piece i at a pixel within its reach, from its screen texels.
void visit(int i)
{
    vec4 a = texelFetch(screenTex, ivec2(i, 0), 0);
    vec4 b = texelFetch(screenTex, ivec2(i, 1), 0);
    vec4 k7 = texelFetch(screenTex, ivec2(i, 7), 0);
    vec4 k8 = texelFetch(screenTex, ivec2(i, 8), 0);
    PieceReach r;
    r.cp = k7.yz;
    r.centre = a.xy;
    r.half_ = b.xy;
    r.vP = k8.xy;
    r.speed = length(k8.xy);
    r.sz0 = 0.0;  // not drawn from: the look has the drawn size
    r.ext = sqrt(a.z);
    vec4 k3 = texelFetch(screenTex, ivec2(i, 3), 0);
    vec4 k4 = texelFetch(screenTex, ivec2(i, 4), 0);
    vec4 k5 = texelFetch(screenTex, ivec2(i, 5), 0);
    vec4 k6 = texelFetch(screenTex, ivec2(i, 6), 0);
    PieceLook k;
    k.life = k3.x;
    k.age = k3.y;
    k.endB = k3.z;
    k.sz = k3.w;
    k.bl = k4.x;
    k.flutterX = k4.y;
    k.ca = k4.z;
    k.sa = k4.w;
    k.n = k5.xyz;
    k.dif = k5.w;
    k.fore = k6.x;
    k.backside = k6.y;
    k.ph = k6.z;
    k.z = k6.w;
    k.nearFloor = k7.x;
    k.twinkle = k8.z;
    drawPiece(i, r, k, P - r.cp);
}
#endif

// The pixel's offset d0 from the piece's projected centre as its shape sees it: fluttered, then
// squeezed along the travel by one frame of shutter, so that the shape is stretched; on the
// piece's pixel grid for a quantised material. (The same sums as the centre the reach is
// measured from, r.centre, but in the order both forms of the pass share to the last bit.)
vec2 shapeOffset(PieceReach r, PieceLook k, vec2 d0)
{
    vec2 d = d0 - vec2(k.flutterX, 0.0);
    if (r.speed > 1e-4 && kShape != 3 && kShape != 6) {
        vec2 e = r.vP / r.speed;
        d -= e * dot(d, e) * (1.0 - 1.0 / (1.0 + k.bl));
    }
    if (mQuant > 0.5) {
        float q = max(k.sz, 0.004);
        d = P - (floor(r.cp / q) + 0.5) * q;
    }
    return d;
}

// What a piece's shape gives the pixel: its coverage, its colour (premultiplied), how much of
// it is light of its own, the share of the side face, and the surface the room lights.
struct ShapeSample {
    bool hidden;  // a pixel block between two flickers
    float m;
    vec4 col;
    float emissive;
    float thick;
    vec3 n;
    float dif;
    float backside;
};

// Piece i's shape at offset d (l turned into the piece, lf also flipped in 3D).
ShapeSample shapeAt(int i, PieceReach r, PieceLook k, vec2 d, vec2 l, vec2 lf, vec3 env)
{
    float age = k.age;
    float ph = k.ph;
    float sz = k.sz;
    float bl = k.bl;
    float fore = k.fore;
    ShapeSample s = ShapeSample(false, 0.0, vec4(0.0), 0.0, 0.0, k.n, k.dif, k.backside);
    vec2 tuv = clamp(lf * 0.5 + 0.5, 0.02, 0.98);
    if (kShape == 0) {  // torn flake
        float th = satan(lf.y, lf.x);
        float rr = 0.72 + 0.14 * sin(3.0 * th + ph) + 0.08 * sin(5.0 * th + 1.7 * ph);
        float rad = length(lf);
        s.m = 1.0 - smoothstep(rr - 0.06, rr, rad);
        s.thick = smoothstep(rr - 0.12 - (1.0 - fore) * 0.25, rr - 0.04, rad) * 0.35;
        s.col = tile(i, tuv);
    } else if (kShape == 1) {  // cut polygon
        float ns = 3.0 + floor(fract(ph * 0.37) * 3.0);
        float th = satan(lf.y, lf.x) + ph;
        float rp = cos(PI / ns) / cos(mod(th, TAU / ns) - PI / ns);
        float rad = length(lf);
        s.m = 1.0 - smoothstep(0.82 * rp - 0.03, 0.82 * rp, rad);
        s.thick = smoothstep(0.82 * rp - 0.1 - (1.0 - fore) * 0.35, 0.82 * rp - 0.02, rad);
        s.col = tile(i, tuv);
        s.col.rgb += 0.3 * s.thick * s.col.a;  // the cut edge catches light
    } else if (kShape == 2) {  // leaf with midrib
        float w = 0.42 * pow(max(1.0 - lf.y * lf.y, 0.0), 0.7);
        s.m = (1.0 - smoothstep(w - 0.05, w, abs(lf.x))) * (abs(lf.y) <= 1.0 ? 1.0 : 0.0);
        s.thick = smoothstep(w - 0.1, w - 0.02, abs(lf.x)) * 0.25;
        s.col = tile(i, tuv);
        s.col.rgb *= 0.85 + 0.3 * smoothstep(-0.4, 0.4, lf.x);
        s.col.rgb += vec3(0.12, 0.14, 0.05) * exp(-90.0 * lf.x * lf.x) * s.col.a;
    } else if (kShape == 3) {  // drop: a clear sphere stretched along its travel
        vec2 e = r.speed > 1e-4 ? r.vP / r.speed : vec2(0.0, -1.0);
        vec2 q = vec2(dot(d, e), e.x * d.y - e.y * d.x) / sz;
        q.x /= 1.0 + mStretch * r.speed * 8.0 + bl;
        s.m = 1.0 - smoothstep(0.85, 1.0, length(q));
        vec3 body = unpm(tileCentre(i), vec3(0.6));
        vec3 nd = vec3(0.9 * q, sqrt(max(1.0 - 0.81 * dot(q, q), 0.0)));
        float fr = pow(1.0 - nd.z, 3.0);
        vec3 colour = mix(body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr) + vec3(specular(nd, 50.0) * 1.6);
        s.col = vec4(colour, 0.85 + 0.15 * fr);
        s.n = nd;
        s.dif = 1.0;
        s.backside = 1.0;
    } else if (kShape == 4) {  // soft cloud of three rolling lobes
        float roll = age * (0.6 + 0.4 * fract(ph));
        vec2 o1 = vec2(cos(ph + roll), sin(ph + roll)) * 0.45;
        vec2 o2 = vec2(cos(1.7 * ph - roll), sin(1.7 * ph - roll)) * 0.4;
        float rad = length(l);
        vec2 l1 = l - o1;
        vec2 l2 = l - o2;
        s.m = (exp(-2.2 * rad * rad) + 0.7 * exp(-3.0 * dot(l1, l1)) + 0.6 * exp(-3.5 * dot(l2, l2))) * 0.32;
        s.col = vec4(unpm(tile(i, clamp(l * 0.15 + 0.5, 0.02, 0.98)), vec3(0.5)), 1.0);
        s.emissive = mAdditive;
    } else if (kShape == 5) {  // glint: a twinkling star
        float rad = length(l);
        s.m = (exp(-14.0 * rad * rad) + (exp(-22.0 * abs(l.x) - 1.5 * l.y * l.y)
                                         + exp(-22.0 * abs(l.y) - 1.5 * l.x * l.x)) * 0.5)
              * k.twinkle;
        s.col = vec4(mix(unpm(tileCentre(i), vec3(1.0)), vec3(1.0), 0.35) * 1.6, 1.0);
        s.emissive = 1.0;
    } else if (kShape == 6) {  // spark streak trailing behind its travel, cooling
        vec2 e = r.speed > 1e-4 ? r.vP / r.speed : vec2(0.0, 1.0);
        vec2 q = vec2(dot(d, e), e.x * d.y - e.y * d.x) / sz;
        float len = 1.0 + mStretch * r.speed * 14.0 + bl;
        float along = clamp(q.x / len, -1.0, 0.3);
        s.m = exp(-6.0 * q.y * q.y) * smoothstep(-1.0, -0.2, along) * (1.0 - smoothstep(0.0, 0.3, q.x / len));
        s.m *= k.twinkle;
        float cooling = smoothstep(0.0, 1.0, age / max(mLife, 0.001));
        vec3 hot = mix(unpm(tileCentre(i), vec3(1.0, 0.7, 0.3)), vec3(1.0, 0.95, 0.8), 0.4) * 1.8;
        s.col = vec4(mix(hot, vec3(1.0, 0.35, 0.08), cooling * 0.6), 1.0);
        s.emissive = 1.0;
    } else if (kShape == 7) {  // round grain
        s.m = 1.0 - smoothstep(0.7, 1.0, length(l));
        s.col = vec4(unpm(tileCentre(i), vec3(0.7)) * (0.8 + 0.4 * hash(float(i), 3.0)), 1.0);
    } else {  // pixel block, flickering at 15 Hz steps, not turned
        if (hash(float(i), floor(ptime * 15.0)) < 0.18) {
            s.hidden = true;
            return s;
        }
        vec2 lq = d / sz;
        float edge = max(abs(lq.x), abs(lq.y));
        s.m = edge <= 0.7 ? 1.0 : 0.0;
        s.thick = edge >= 0.55 ? 0.4 : 0.0;
        s.col = tile(i, clamp(lq * 0.5 + 0.5, 0.02, 0.98));
    }
    return s;
}

// The shape's colour lit like an object in the room (unless it glows or is a clear drop), each
// piece a little brighter or darker, far pieces hazier and dimmer.
vec4 litColour(ShapeSample s, PieceLook k, vec3 env)
{
    vec4 col = s.col;
    if (s.emissive < 0.5 && kShape != 3) {
        vec3 albedo = unpm(col, vec3(0.5));
        vec3 bounce = floorLight(env) * 0.25 * k.nearFloor;
        vec3 colour = albedo * (0.34 + 0.8 * s.dif) * s.backside + env * albedo * 0.45 + bounce * albedo;
        colour = mix(colour, colour * 0.55, s.thick);  // the side face is in shade
        if (kShape == 1 || kShape >= 8) colour += vec3(specular(s.n, 40.0) * 0.8);
        col = vec4(min(colour, vec3(1.0)) * col.a, col.a);
    }
    col.rgb *= 0.72 + 0.56 * fract(k.ph * 3.17);
    if (k.z > 0.0) col.rgb *= 1.0 - clamp(k.z * 0.18, 0.0, 0.45);
    return col;
}

// The shape's coverage m over the piece's life: a cloud spreads, a glint gets its halo, the end
// of life softens the edges into a blur while the piece fades, depth blurs it.
float coverage(float m, PieceLook k, vec2 l, vec2 lf)
{
    if (kShape == 4) {
        float grow = 1.0 + mExpand * (1.0 - k.life);
        m /= grow * grow;  // the same mass over a bigger area
    } else if (kShape == 5) {
        m += 0.18 / (1.0 + 10.0 * dot(l, l));  // halo
    }
    float blob = exp(-1.6 * dot(lf, lf)) * 0.85;
    m = mix(m, min(m, blob) + blob * 0.35, k.endB) * (1.0 - 0.85 * k.endB);
    float dof = clamp(abs(k.z) * 0.35, 0.0, 0.6);
    m *= 1.0 - dof * 0.35;
    m *= smoothstep(0.0, 0.3, k.life) / (1.0 + k.bl * 0.3);
    return m;
}

// Piece i at a pixel within its reach: its shape, lit, into the layer in front of the picture or
// behind it, its glow apart.
void drawPiece(int i, PieceReach r, PieceLook k, vec2 d0)
{
    vec2 d = shapeOffset(r, k, d0);
    vec2 l = vec2(k.ca * d.x + k.sa * d.y, -k.sa * d.x + k.ca * d.y) / k.sz;
    vec2 lf = vec2(l.x / k.fore, l.y);
    vec3 env = roomLight();
    ShapeSample s = shapeAt(i, r, k, d, l, lf, env);
    if (s.hidden) return;
    vec4 col = litColour(s, k, env);
    float m = coverage(s.m, k, l, lf);
    if (m <= 0.001) return;

    bool inFront = k.z < -0.05;
    if (s.emissive > 0.0) {
        if (inFront) glowFront += col.rgb * m * s.emissive;
        else glowBack += col.rgb * m * s.emissive;
        col *= 1.0 - s.emissive;
    }
    col *= m;
    if (inFront) front = col + front * (1.0 - col.a);
    else back = col + back * (1.0 - col.a);
}

vec4 glowLayer(vec3 glow) { return vec4(glow, clamp(max(glow.r, max(glow.g, glow.b)), 0.0, 1.0)); }

void main()
{
#ifndef DEBRIS_ALL_PIECES
    // A point over a tile cut short by the viewport's edge covers pixels beyond the tile.
    vec2 px = gl_FragCoord.xy - outOrigin;
    if (any(lessThan(px, tileBox.xy)) || any(greaterThanEqual(px, tileBox.zw))) discard;
    uv = px / outSize;
#endif
    vec4 f = texture(fxTex, uv);
    P = vec2(uv.x * aspect, uv.y);

#ifdef DEBRIS_ALL_PIECES
    for (int i = 0; i < kPieces; ++i) visit(i);
#else
    // Two loops: software rasterisers run a loop's body for a group of pixels as often as the
    // busiest pixel of the group needs it (a while loop once more), so the costly drawing loop
    // walks only the pieces that reach the pixel, not all the tile's, and tests at its end.
    uvec4 near = piecesInReach(tileBits);
    if (kLitByRoom) envLight = roomLightHere();
    if (kLitByFloor) bounceLight = floorLightHere(envLight);
    if (anyBits(near)) {
        do {
            visit(takeNext(near));
        } while (anyBits(near));
    }
#endif

    vec4 behind = back + glowLayer(glowBack) * (1.0 - back.a);
    behind = behind + vec4(0.0, 0.0, 0.0, floorShadow) * (1.0 - behind.a);
    vec4 res = f + behind * (1.0 - f.a);
    vec4 inFrontLayer = front + glowLayer(glowFront) * (1.0 - front.a);
    vec4 o = inFrontLayer + res * (1.0 - inFrontLayer.a);
    float alpha = clamp(o.a, 0.0, 1.0);
    fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(alpha)), alpha);
}
