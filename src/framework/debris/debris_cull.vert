// Debris culling, the pieces: vertices 6i .. 6i + 5 are two triangles over the tiles piece i's
// reach and contact shadow may meet (the box around both, widened by a tile each way), in the
// culling target's texels; a dead piece, or one whose box misses the viewport, collapses to a
// point outside the clip volume.
flat out int piece;

void main()
{
    piece = gl_VertexID / 6;
    vec4 a = texelFetch(screenTex, ivec2(piece, 0), 0);  // segment middle, squared reach, shadow
    vec4 b = texelFetch(screenTex, ivec2(piece, 1), 0);  // half the segment, shadow's falloff and x
    bool reaches = a.z >= 0.0;
    bool shadow = a.w > kShadowFloor;
    vec2 around = vec2(sqrt(max(a.z, 0.0)) + length(b.xy));
    vec4 box = vec4(a.xy - around, a.xy + around);
    if (shadow) {
        vec4 s = shadowBox(a, b);
        box = reaches ? vec4(min(box.xy, s.xy), max(box.zw, s.zw)) : s;
    }
    vec2 tiles = ceil(outSize / tileSize);
    vec2 toTiles = outSize / (tileSize * vec2(aspect, 1.0));
    vec2 lo = clamp(floor(box.xy * toTiles) - 1.0, vec2(0.0), tiles);
    vec2 hi = clamp(floor(box.zw * toTiles) + 2.0, vec2(0.0), tiles);
    // Corners (0, 0), (1, 0), (0, 1) and (1, 0), (0, 1), (1, 1).
    int k = gl_VertexID % 6;
    int c = k < 3 ? k : k - 2;
    vec2 at = mix(lo, hi, vec2(float(c & 1), float(c >> 1))) / tiles;
    bool drawn = (reaches || shadow) && all(lessThan(lo, hi));
    gl_Position = drawn ? vec4(at * 2.0 - 1.0, 0.0, 1.0) : vec4(-2.0, -2.0, 0.0, 1.0);
}
