// Debris screen: where each piece lands on screen this frame, worked out once per piece for the
// culling and render passes (a 96 × 9 target, piece i in column i).
//   row 0: the middle of the segment its reach is measured from (frame-height units: the centre
//          its shape is drawn around for a round shape), squared reach around that segment (-1
//          for a dead piece), and the strength of its contact shadow (0 where it casts none: too
//          high, or at its end);
//   row 1: half the segment (0 for a round shape at rest or snapped to its grid), the contact
//          shadow's falloff (1 / (2 × projected size²): the shadow is strength × exp(-|sp|² ×
//          falloff), see debris_reach.glsl), and the projected centre's x (under which it lies);
//   row 2: the colour at the middle of its atlas tile;
//   rows 3 .. 7: how it looks (PieceLook): life, age, end blend, size; blur, flutter, turn
//          cosine and sine; normal, key light; foreshortening, backside, phase, depth; floor
//          light, and the projected centre;
//   row 8: projected velocity, twinkle.
in vec2 uv;
layout(location = 0) out vec4 piece;

uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform sampler2D atlasTex;  // the atlas as captured this frame
uniform int mShape;

void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
    vec4 s0 = texelFetch(s0Tex, ivec2(at.x, 0), 0);
    vec4 s1 = texelFetch(s1Tex, ivec2(at.x, 0), 0);
    vec4 s2 = texelFetch(s2Tex, ivec2(at.x, 0), 0);
    vec4 s3 = texelFetch(s3Tex, ivec2(at.x, 0), 0);
    float life = s1.r;
    int shape = clamp(mShape, 0, 8);
    PieceReach r = pieceReach(s0, s1, s2, s3, shape);
    PieceLook k = pieceLook(r, s0, s1, s2, s3, shape);
    if (at.y == 0) {
        float h = s0.y - 0.03;
        float shadow = h < 0.2 && life >= 0.001 ? 0.5 * exp(-max(h, 0.0) * 12.0) : 0.0;
        piece = vec4(r.centre, life > 0.0 ? r.ext * r.ext : -1.0, shadow);
    } else if (at.y == 1) {
        piece = vec4(r.half_, 1.0 / max(2.0 * r.sz0 * r.sz0, 1e-6), r.cp.x);
    } else if (at.y == 3) {
        piece = vec4(k.life, k.age, k.endB, k.sz);
    } else if (at.y == 4) {
        piece = vec4(k.bl, k.flutterX, k.ca, k.sa);
    } else if (at.y == 5) {
        piece = vec4(k.n, k.dif);
    } else if (at.y == 6) {
        piece = vec4(k.fore, k.backside, k.ph, k.z);
    } else if (at.y == 7) {
        piece = vec4(k.nearFloor, r.cp, 0.0);
    } else if (at.y == 8) {
        piece = vec4(r.vP, k.twinkle, 0.0);
    } else {
        // The render pass's tile(i, vec2(0.5)): tile i of the 12 × 8 grid, at its middle.
        vec2 origin = vec2(float(at.x % 12), float(at.x / 12));
        piece = textureLod(atlasTex, (origin + vec2(0.5)) / vec2(12.0, 8.0), 0.0);  // no mipmaps
    }
}
