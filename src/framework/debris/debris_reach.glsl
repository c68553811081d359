// Where a piece lands on screen and how far from there it can touch a pixel: the perspective of
// its depth, its projected centre and velocity, and its reach, the distance beyond which nothing
// of the piece is drawn (its coverage, with every fade applied, stays at or below the drawing
// threshold of the render pass), measured from the centre its shape is drawn around (moved
// sideways by its flutter, or snapped to its grid) or from a segment through it: along the travel
// of a moving piece (the length of a drop or a spark, or one frame of motion blur), or along the
// turned length of a tilted flake or leaf. Shared by the culling pass and the render pass, so
// both agree on which pieces can touch which pixels.
uniform float aspect;
uniform float lastDt;
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;
uniform float mFlutW;
uniform float mQuant;
uniform float mLife;

const float kCameraDistance = 2.0;  // frame heights
// A piece adds nothing to a pixel where its coverage is at or below this (the render pass
// skips it there).
const float kDrawnCoverage = 0.001;

struct PieceReach {
    float persp;  // nearer pieces are bigger
    vec2 cp;      // projected centre, frame-height units
    vec2 vP;      // projected velocity
    float speed;
    float sz0;    // projected size
    float flutterX;  // sideways offset of the drawn centre by the flutter
    vec2 centre;  // the middle of the segment the reach is measured from
    vec2 half_;   // half that segment: 0 for a round shape, whose centre is the drawn centre
    float ext;    // reach around the segment
};

// End of life: 0 for the first half, 1 at death; the piece melts into a blob meanwhile.
float endBlend(float life) { return 1.0 - smoothstep(0.0, 0.5, life); }

// The drawn size of a piece of projected size sz0: it expands with age and swells as it melts.
float drawnSize(float sz0, float life)
{
    return sz0 * (1.0 + mExpand * (1.0 - life)) * (1.0 + 0.35 * endBlend(life));
}

// One frame of motion blur, in drawn sizes.
float blurLength(float speed, float sz) { return speed * lastDt * 0.5 / max(sz, 1e-4); }

// The radius outside which a * exp(-b r²) stays at or below t.
float gaussianReach(float a, float b, float t) { return a > t ? sqrt(log(a / t) / b) : 0.0; }

// How far the drawn shape of a piece reaches from its drawn centre, in drawn sizes, where its
// shape's coverage m (in the shape's own units, the melt added) must exceed t to show. Each
// shape's coverage is bounded by terms whose radii are known; a sum exceeds t only where one of
// its terms exceeds its share of t. `along` is the stretch of the drops and sparks along their
// travel (their own coordinates), ignored by the other shapes.
float shapeReach(int shape, float t, float endB, float grow, float along)
{
    // The melt adds at most 0.35 × 0.85 × endB × exp(-1.6 r²) beside the shape.
    float melt = 0.2975 * endB;
    if (shape == 4) {
        // Cloud: three Gaussian lobes, 0, 0.45 and 0.4 off centre, and the melt. Beyond a radius
        // R each lobe is more than R less its offset away, so the sum there is at most
        // f(R) = sum of a exp(-b max(R - offset, 0)²), which falls with R. The reach is where f
        // falls to t, found by halving from a radius where it is known to be below: where each
        // term is at its quarter of t.
        float g2 = grow * grow;
        vec4 a = vec4(0.32 / g2, 0.224 / g2, 0.192 / g2, melt);
        vec4 b = vec4(2.2, 3.0, 3.5, 1.6);
        vec4 offset = vec4(0.0, 0.45, 0.4, 0.0);
        float q = t * 0.25;
        float lo = 0.0;
        float hi = max(max(gaussianReach(a.x, b.x, q), offset.y + gaussianReach(a.y, b.y, q)),
                       max(offset.z + gaussianReach(a.z, b.z, q), gaussianReach(a.w, b.w, q)));
        for (int k = 0; k < 12; ++k) {
            float mid = (lo + hi) * 0.5;
            vec4 d = max(vec4(mid) - offset, 0.0);
            if (dot(a, exp(-b * d * d)) > t) lo = mid;
            else hi = mid;
        }
        return hi;
    }
    if (shape == 5) {  // glint: core and arms (Gaussians) and the far-reaching halo 0.18 / (1 + 10 r²)
        float halo = t * 0.97 < 0.18 ? sqrt((0.18 / (t * 0.97) - 1.0) / 10.0) : 0.0;
        return max(gaussianReach(2.0 + melt, 1.5, t * 0.03), halo);
    }
    if (shape == 6) {  // spark: from len behind to 0.3 len ahead, Gaussian across
        float across = gaussianReach(1.0, 6.0, t * 0.5);
        return max(sqrt(along * along + across * across), gaussianReach(melt, 1.6, t * 0.5));
    }
    // Shapes with a hard rim: nothing beyond it but the melt.
    float rim = shape == 0 ? 0.94      // torn flake: rim radius at most 0.72 + 0.14 + 0.08
              : shape == 1 ? 0.82      // polygon: corners at 0.82
              : shape == 3 ? along     // drop: the unit circle stretched along its travel
              : shape >= 8 ? 0.99      // block: corners of the square of half-side 0.7
              : 1.0;                   // leaf (tip), grain
    return max(rim, gaussianReach(melt, 1.6, t));
}

// A piece's turn and tilt this frame (x and y) from its state, age and phase: a fluttering
// piece rocks in both.
vec2 turnAndTilt(vec4 s1, vec4 s3, float age, float ph)
{
    float a = s1.b + (mFlutW > 0.0 ? 0.7 * sin(mFlutW * age + ph * 1.3) : 0.0);
    float tl = s3.b + (mFlutW > 0.0 ? 0.9 * sin(mFlutW * 0.7 * age + ph) : 0.0);
    return vec2(a, tl);
}

// How much of its width a piece tilted by tl shows (a leaf keeps more of it).
float foreshortening(float tl, bool leaf) { return max(abs(cos(tl)), leaf ? 0.38 : 0.2); }

PieceReach pieceReach(vec4 s0, vec4 s1, vec4 s2, vec4 s3, int shape)
{
    PieceReach r;
    vec2 Q = vec2(aspect * 0.5, 0.5);
    r.persp = kCameraDistance / max(kCameraDistance + s3.r, 0.35);
    r.cp = Q + (vec2(s0.x * aspect, s0.y) - Q) * r.persp;
    r.vP = vec2(s0.z * aspect, s0.w) * r.persp;
    r.speed = length(r.vP);
    r.sz0 = s2.r * r.persp;

    // Every fade the coverage goes through after the shape: the melt's dimming, the life fade
    // and motion blur, the depth of field.
    float life = s1.r;
    float endB = endBlend(life);
    float sz = drawnSize(r.sz0, life);
    float bl = blurLength(r.speed, sz);
    float fade = (1.0 - 0.85 * endB) * smoothstep(0.0, 0.3, life) / (1.0 + bl * 0.3)
                 * (1.0 - clamp(abs(s3.r) * 0.35, 0.0, 0.6) * 0.35);
    float t = kDrawnCoverage / max(fade, 1e-9);
    float along = shape == 3 ? 1.0 + mStretch * r.speed * 8.0 + bl
                : shape == 6 ? 1.0 + mStretch * r.speed * 14.0 + bl
                : 1.0;
    float reach = shapeReach(shape, t, endB, 1.0 + mExpand * (1.0 - life), along) * sz;
    r.ext = reach;
    // A fluttering piece swings sideways; a snapped block sits in the middle of its grid cell.
    float age = (1.0 - life) * mLife;
    r.flutterX = mFlutA / max(mFlutW, 0.001) * sin(mFlutW * age + s2.g) * r.persp;
    float q = max(sz, 0.004);
    r.centre = mQuant > 0.5 ? (floor(r.cp / q) + 0.5) * q : r.cp + vec2(r.flutterX, 0.0);
    r.half_ = vec2(0.0);
    if (shape != 3 && shape != 6 && mQuant <= 0.5 && r.speed > 1e-4) {
        // Squeezed along the travel by one frame of shutter, the other shapes are drawn (1 + bl)
        // times longer that way: the disc of the reach becomes an ellipse, which lies within the
        // capsule of the same radius around bl radii of travel either way. (A snapped block is
        // drawn around its grid cell's middle, not squeezed.)
        r.half_ = r.vP / r.speed * (reach * bl);
    }
    if (shape <= 2) {
        // A flake, a polygon or a leaf tilted in 3D shows `fore` of its width: its disc of reach
        // is an ellipse, `fore` of the reach across the piece's turned x axis, within the
        // capsule of that radius around the rest of the reach along the turned y axis. Blurred,
        // that segment is stretched with the shape, and the stretched disc lies within a capsule
        // along the travel; the two segments together lie within a capsule around the longer,
        // wider by the shorter. The narrower of this and the blur's own capsule is kept.
        vec2 at = turnAndTilt(s1, s3, age, s2.g);
        float fore = foreshortening(at.y, shape == 2);
        vec2 u = vec2(-sin(at.x), cos(at.x)) * (reach * (1.0 - fore));
        float radius = reach * fore;
        if (mQuant <= 0.5 && r.speed > 1e-4) {
            vec2 e = r.vP / r.speed;
            u += e * (dot(u, e) * bl);
            vec2 v = e * (radius * bl);
            if (dot(v, v) > dot(u, u)) {
                vec2 w = u;
                u = v;
                v = w;
            }
            radius += length(v);
        }
        // Capsule areas, pi r² + 4 r h.
        if (radius * (3.14159 * radius + 4.0 * length(u))
            < reach * (3.14159 * reach + 4.0 * length(r.half_))) {
            r.ext = radius;
            r.half_ = u;
        }
    }
    if (shape == 3 || shape == 6) {
        // A drop is an ellipse `along` sizes long and one across: inside the capsule around
        // ±(along - 1) of radius 1. A spark is a streak from `along` behind to 0.3 along ahead
        // and a Gaussian across. The melt is a circle around the drawn centre, on the segment.
        vec2 e = r.speed > 1e-4 ? r.vP / r.speed : vec2(0.0, shape == 3 ? -1.0 : 1.0);
        float back = shape == 3 ? along - 1.0 : along;
        float ahead = shape == 3 ? along - 1.0 : 0.3 * along;
        float share = shape == 3 ? t : t * 0.5;
        float across = shape == 3 ? 1.0 : gaussianReach(1.0, 6.0, share);
        r.centre += e * ((ahead - back) * 0.5 * sz);
        r.half_ = e * ((ahead + back) * 0.5 * sz);
        r.ext = max(across, gaussianReach(0.2975 * endB, 1.6, share)) * sz;
    }
    return r;
}

// The contact shadow a piece casts on the floor at P (frame-height units), before the
// pixel's own floor test: a flat ellipse under the piece that fades with its height.
float contactShadow(vec2 P, PieceReach r, float y, float life)
{
    float h = y - 0.03;
    vec2 sp = vec2(P.x - r.cp.x, (P.y - 0.03) * 5.0);
    return exp(-dot(sp, sp) / max(2.0 * r.sz0 * r.sz0, 1e-6)) * exp(-max(h, 0.0) * 12.0)
           * (life >= 0.001 ? 1.0 : 0.0) * 0.5;
}
