// Shared by the debris programs: the one hash every debris shader draws its random numbers
// from, and the piece-state layout (piece i is texel (i, 0) of each state texture).
const int kPieces = 96;

float h21(vec2 p)
{
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

float hash(float a, float b) { return h21(vec2(a, b)); }

// How far P is from the segment centre ± half_, squared: the reach of a piece is measured from
// such a segment (a point for a round shape, half_ = 0).
float segmentDistance2(vec2 P, vec2 centre, vec2 half_)
{
    float h2 = dot(half_, half_);
    float s = h2 > 0.0 ? clamp(dot(P - centre, half_) / h2, -1.0, 1.0) : 0.0;
    vec2 d = P - centre - s * half_;
    return dot(d, d);
}
