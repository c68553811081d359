// Debris culling: one texel per 16 × 16 tile of the output. Bit i of the result (word i div 32,
// bit i mod 32) is set when piece i can touch some pixel of the tile: its reach circle meets the
// tile, or its contact shadow is still visible there. The render pass then visits only those
// pieces, in increasing order.
in vec2 uv;
layout(location = 0) out uvec4 pieceBits;

uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform vec2 outSize;  // output viewport, pixels

const float kTile = 16.0;
// Contact shadows fainter than this are left out (the shadow only adds alpha, so the picture
// moves by less than a quarter of an 8-bit step).
const float kShadowFloor = 1.0 / 1024.0;

void main()
{
    vec2 tile = floor(gl_FragCoord.xy);
    // Texture coordinates of the first and last pixel centre of the tile, widened by a pixel
    // so that the render pass's interpolated uv can never fall outside.
    vec2 pad = 1.0 / outSize;
    vec2 first = (tile * kTile + 0.5) / outSize - pad;
    vec2 last = (min(tile * kTile + kTile - 0.5, outSize - 0.5)) / outSize + pad;
    vec2 lo = vec2(first.x * aspect, first.y);
    vec2 hi = vec2(last.x * aspect, last.y);
    bool nearFloor = first.y < 0.08;

    uvec4 bits = uvec4(0u);
    for (int i = 0; i < kPieces; ++i) {
        vec4 s1 = texelFetch(s1Tex, ivec2(i, 0), 0);
        float life = s1.r;
        if (!(life > 0.0)) continue;  // dead: neither drawn nor shadowing
        vec4 s0 = texelFetch(s0Tex, ivec2(i, 0), 0);
        PieceReach r = pieceReach(s0, texelFetch(s2Tex, ivec2(i, 0), 0),
                                  texelFetch(s3Tex, ivec2(i, 0), 0));
        vec2 gap = r.cp - clamp(r.cp, lo, hi);
        bool touches = dot(gap, gap) <= r.ext * r.ext;

        float h = s0.y - 0.03;
        if (!touches && nearFloor && h < 0.2 && life >= 0.001) {
            float strength = 0.5 * exp(-max(h, 0.0) * 12.0);
            if (strength > kShadowFloor) {
                // exp(-|sp|² / var) × strength >= floor inside |sp|² <= var × ln(strength / floor),
                // with sp = (P.x - cp.x, (P.y - 0.03) × 5).
                float var = max(2.0 * r.sz0 * r.sz0, 1e-6);
                float radius = sqrt(var * log(strength / kShadowFloor));
                vec2 half_ = vec2(radius, radius / 5.0);
                vec2 centre = vec2(r.cp.x, 0.03);
                touches = all(lessThanEqual(centre - half_, hi)) && all(greaterThanEqual(centre + half_, lo));
            }
        }
        if (touches) bits[i / 32] |= 1u << uint(i % 32);
    }
    pieceBits = bits;
}
