// Debris atlas: piece i owns the 32 × 32 tile in column i mod 12, row i div 12. In the frame a
// piece is born its tile takes the patch of the effect's picture it broke off from (the
// square of half-side `size` around its birth point); every other tile is carried over.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;
uniform sampler2D prevAtlas;
uniform sampler2D s0Tex;
uniform sampler2D s2Tex;
uniform float aspect;

void main()
{
    const vec2 grid = vec2(12.0, 8.0);
    ivec2 t = clamp(ivec2(floor(uv * grid)), ivec2(0), ivec2(11, 7));
    int i = t.y * 12 + t.x;
    vec4 s2 = texelFetch(s2Tex, ivec2(i, 0), 0);
    if (s2.b < 0.5) {
        fragColor = texture(prevAtlas, uv);
        return;
    }
    vec2 local = fract(uv * grid) * 2.0 - 1.0;
    vec2 centre = texelFetch(s0Tex, ivec2(i, 0), 0).rg;
    fragColor = texture(fxTex, centre + local * s2.r * vec2(1.0 / aspect, 1.0));
}
