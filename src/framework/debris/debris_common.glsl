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
