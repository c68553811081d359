// Debris culling: one texel per 16 × 16 tile of the output. Bit i of the result (word i div 32,
// bit i mod 32) is set when piece i can touch some pixel of the tile: its reach (a circle, or a
// capsule along its travel or its turned length) meets the tile, or its contact shadow is still
// visible there. The render pass then visits only those pieces, in increasing order.
in vec2 uv;
layout(location = 0) out uvec4 pieceBits;

uniform sampler2D screenTex;  // where the pieces land (debris_screen.frag)
uniform float aspect;
uniform vec2 outSize;    // output viewport, pixels
uniform float tileSize;  // pixels
// Contact shadows fainter than this are left out (the shadow only adds alpha, so the picture
// moves by less than a quarter of an 8-bit step).
const float kShadowFloor = 1.0 / 1024.0;

void main()
{
    vec2 tile = floor(gl_FragCoord.xy);
    // Texture coordinates of the first and last pixel centre of the tile, widened by a pixel
    // so that the render pass's interpolated uv can never fall outside.
    vec2 pad = 1.0 / outSize;
    vec2 first = (tile * tileSize + 0.5) / outSize - pad;
    vec2 last = (min(tile * tileSize + tileSize - 0.5, outSize - 0.5)) / outSize + pad;
    vec2 lo = vec2(first.x * aspect, first.y);
    vec2 hi = vec2(last.x * aspect, last.y);
    bool nearFloor = first.y < 0.08;

    uvec4 bits = uvec4(0u);
    for (int i = 0; i < kPieces; ++i) {
        vec4 a = texelFetch(screenTex, ivec2(i, 0), 0);  // segment middle, squared reach, shadow
        vec4 b = texelFetch(screenTex, ivec2(i, 1), 0);  // half the segment, size, shadow's x
        vec2 half_ = b.xy;
        vec2 gap = a.xy - clamp(a.xy, lo, hi);
        // A point: the reach circle against the tile. A segment: the circle around the whole
        // capsule against the tile, and the capsule against the circle around the tile (centre
        // to corner); a dead piece (squared reach -1) never.
        bool touches;
        if (dot(half_, half_) > 0.0) {
            vec2 mid = (lo + hi) * 0.5;
            float corner = length(hi - mid);
            float ext = sqrt(max(a.z, 0.0));
            float around = ext + length(half_);
            float capsule = ext + corner;
            touches = a.z >= 0.0 && dot(gap, gap) <= around * around
                      && segmentDistance2(mid, a.xy, half_) <= capsule * capsule;
        } else {
            touches = dot(gap, gap) <= a.z;
        }

        if (!touches && nearFloor && a.w > kShadowFloor) {
            // exp(-|sp|² / var) × strength >= floor inside |sp|² <= var × ln(strength / floor),
            // with sp = (P.x - cp.x, (P.y - 0.03) × 5).
            float sz0 = b.z;
            float var = max(2.0 * sz0 * sz0, 1e-6);
            float radius = sqrt(var * log(a.w / kShadowFloor));
            vec2 extent = vec2(radius, radius / 5.0);
            vec2 centre = vec2(b.w, 0.03);
            touches = all(lessThanEqual(centre - extent, hi))
                      && all(greaterThanEqual(centre + extent, lo));
        }
        if (touches) bits[i / 32] |= 1u << uint(i % 32);
    }
    pieceBits = bits;
}
