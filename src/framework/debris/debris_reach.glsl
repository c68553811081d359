// Where a piece lands on screen and how far from that point it can touch a pixel: the
// perspective of its depth, its projected centre and velocity, and its reach (the size grown
// by stretch, expansion, flutter and one frame of travel). Shared by the culling pass and the
// render pass, so both agree on which pieces can touch which pixels.
uniform float aspect;
uniform float lastDt;
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;

const float kCameraDistance = 2.0;  // frame heights

struct PieceReach {
    float persp;  // nearer pieces are bigger
    vec2 cp;      // projected centre, frame-height units
    vec2 vP;      // projected velocity
    float speed;
    float sz0;    // projected size
    float ext;    // reach around cp
};

PieceReach pieceReach(vec4 s0, vec4 s2, vec4 s3)
{
    PieceReach r;
    vec2 Q = vec2(aspect * 0.5, 0.5);
    r.persp = kCameraDistance / max(kCameraDistance + s3.r, 0.35);
    r.cp = Q + (vec2(s0.x * aspect, s0.y) - Q) * r.persp;
    r.vP = vec2(s0.z * aspect, s0.w) * r.persp;
    r.speed = length(r.vP);
    r.sz0 = s2.r * r.persp;
    r.ext = r.sz0 * (1.0 + mStretch * r.speed * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2
            + r.speed * lastDt * 1.5;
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
