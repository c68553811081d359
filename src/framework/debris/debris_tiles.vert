#version 410 core
// Debris tiles: the render pass draws two triangles per culling tile (vertices 6i .. 6i + 5
// are tile (i mod columns, i div columns) of the output viewport), and a tile that no piece can touch
// collapses to a point outside the viewport, so the pieces' code runs only where a piece may
// show. Every pixel of a tile gets the tile's piece bits.
uniform usampler2D cullTex;
uniform vec2 outSize;    // output viewport, pixels
uniform float tileSize;  // culling tile, pixels

out vec2 uv;
flat out uvec4 tileBits;

void main()
{
    int columns = textureSize(cullTex, 0).x;
    int tile = gl_VertexID / 6;
    ivec2 cell = ivec2(tile % columns, tile / columns);
    tileBits = texelFetch(cullTex, cell, 0);
    // Corners (0, 0), (1, 0), (0, 1) and (1, 0), (0, 1), (1, 1); the last row and column of
    // tiles end at the viewport's edge.
    int k = gl_VertexID % 6;
    int c = k < 3 ? k : k - 2;
    vec2 corner = vec2(float(c & 1), float(c >> 1));
    uv = min((vec2(cell) + corner) * tileSize, outSize) / outSize;
    bool empty = (tileBits.x | tileBits.y | tileBits.z) == 0u;
    gl_Position = empty ? vec4(-2.0, -2.0, 0.0, 1.0) : vec4(uv * 2.0 - 1.0, 0.0, 1.0);
}
