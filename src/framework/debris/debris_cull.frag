// Debris culling, a piece at a tile: its bit where it meets the tile, nothing where it does not.
flat in int piece;
layout(location = 0) out uvec4 pieceBits;

void main()
{
    vec2 tile = floor(gl_FragCoord.xy);
    // Texture coordinates of the first and last pixel centre of the tile, widened by a pixel
    // so that the render pass's place in the viewport can never fall outside.
    vec2 pad = 1.0 / outSize;
    vec2 first = (tile * tileSize + 0.5) / outSize - pad;
    vec2 last = (min(tile * tileSize + tileSize - 0.5, outSize - 0.5)) / outSize + pad;
    vec2 lo = vec2(first.x * aspect, first.y);
    vec2 hi = vec2(last.x * aspect, last.y);
    bool nearFloor = first.y < 0.08;

    vec4 a = texelFetch(screenTex, ivec2(piece, 0), 0);
    vec4 b = texelFetch(screenTex, ivec2(piece, 1), 0);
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
        vec4 s = shadowBox(a, b);
        touches = all(lessThanEqual(s.xy, hi)) && all(greaterThanEqual(s.zw, lo));
    }
    if (!touches) discard;
    uint bit = 1u << uint(piece & 31);
    pieceBits = uvec4(piece < 32 ? bit : 0u, piece >= 32 && piece < 64 ? bit : 0u,
                      piece >= 64 ? bit : 0u, 0u);
}
