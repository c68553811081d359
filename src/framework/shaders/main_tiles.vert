#version 410 core
// The main pass of a studio 3D variant, drawn as tiles: two triangles per quiet block of the
// mask field (vertices 6i .. 6i + 5 are block (i mod columns, i div columns)). The variant
// with the step's mask-field taps draws the blocks that are not quiet, the one without them
// the quiet blocks, where every tap reads 0; a block of the other kind collapses to a point
// outside the viewport. Without quiet blocks one tile covers the whole output.
uniform sampler2D fxStudioQuiet;
uniform ivec2 fxStudioBlocks;     // columns and rows of tiles
uniform vec2 fxStudioQuietScale;  // blocks per uv unit
uniform float fxStudioTiles;      // 0: the blocks that are not quiet, 1: the quiet ones, 2: all
uniform vec2 maxUV;
out vec2 i_uv;

void main()
{
    int tile = gl_VertexID / 6;
    ivec2 cell = ivec2(tile % fxStudioBlocks.x, tile / fxStudioBlocks.x);
    // Corners (0, 0), (1, 0), (0, 1) and (1, 0), (0, 1), (1, 1); the last row and column of
    // blocks end at the output's edge.
    int k = gl_VertexID % 6;
    int c = k < 3 ? k : k - 2;
    vec2 corner = vec2(float(c & 1), float(c >> 1));
    vec2 uv = min((vec2(cell) + corner) / fxStudioQuietScale, vec2(1.0));
    bool drawn = fxStudioTiles > 1.5;
    if (!drawn) {
        float quiet = texelFetch(fxStudioQuiet, cell, 0).r > 0.5 ? 1.0 : 0.0;
        drawn = quiet == fxStudioTiles;
    }
    gl_Position = drawn ? vec4(uv * 2.0 - 1.0, 0.0, 1.0) : vec4(-2.0, -2.0, 0.0, 1.0);
    i_uv = uv * maxUV;
}
