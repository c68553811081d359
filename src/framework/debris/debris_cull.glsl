// Debris culling, shared by its two programs: one texel per 16 × 16 tile of the output, bit i
// of it (word i div 32, bit i mod 32) set when piece i can touch some pixel of the tile: its
// reach (a circle, or a capsule along its travel or its turned length) meets the tile, or its
// contact shadow is still visible there. The render pass then visits only those pieces, in
// increasing order. Each piece is drawn once, as a rectangle over the tiles its reach and shadow
// may meet, and each of its fragments sets the piece's bit where the piece does meet the tile
// (the target ORs them in).
uniform sampler2D screenTex;  // where the pieces land (debris_screen.frag)
uniform float aspect;
uniform vec2 outSize;    // output viewport, pixels
uniform float tileSize;  // pixels
// Contact shadows fainter than this are left out (the shadow only adds alpha, so the picture
// moves by less than a quarter of an 8-bit step).
const float kShadowFloor = 1.0 / 1024.0;

// The box (frame-height units: lower corner, upper corner) outside which the contact shadow of
// a piece with screen rows a and b is fainter than kShadowFloor. exp(-|sp|² × falloff) ×
// strength >= floor inside |sp|² <= ln(strength / floor) / falloff, with
// sp = (P.x - cp.x, (P.y - 0.03) × 5).
vec4 shadowBox(vec4 a, vec4 b)
{
    float falloff = b.z;
    float radius = sqrt(log(a.w / kShadowFloor) / falloff);
    vec2 extent = vec2(radius, radius / 5.0);
    vec2 centre = vec2(b.w, 0.03);
    return vec4(centre - extent, centre + extent);
}
