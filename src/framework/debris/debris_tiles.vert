#version 410 core
// Debris tiles: the render pass draws one square point the size of a culling tile per tile
// (vertex i is tile (i mod columns, i div columns) of the output viewport), or, on a GL whose
// points are smaller than a tile, two triangles per tile (vertices 6i .. 6i + 5). A point shades
// only the tile's pixels; two triangles shade the pixel blocks along their shared diagonal twice
// (a software rasteriser runs the whole block for each, a GPU the pixel quads). A tile that no
// piece can touch lies outside the clip volume, so the pieces' code runs only where a piece may
// show. Every pixel of a tile gets the tile's piece bits and box.
uniform usampler2D cullTex;
uniform vec2 outSize;    // output viewport, pixels
uniform float tileSize;  // culling tile, pixels
uniform bool tilePoints;

flat out uvec4 tileBits;
// The tile's pixels from the viewport's corner, [xy, zw): the last row and column of tiles end
// at the viewport's edge, and a point over one of them reaches past the tile.
flat out vec4 tileBox;

void main()
{
    int columns = textureSize(cullTex, 0).x;
    int tile = tilePoints ? gl_VertexID : gl_VertexID / 6;
    ivec2 cell = ivec2(tile % columns, tile / columns);
    tileBits = texelFetch(cullTex, cell, 0);
    vec2 lo = vec2(cell) * tileSize;
    vec2 hi = min(lo + tileSize, outSize);
    tileBox = vec4(lo, hi);
    vec2 at;
    if (tilePoints) {
        // A point whose centre lies outside the viewport is clipped whole: the square over a tile
        // cut short is centred inside, a pixel from the edge (its sides off the pixel centres).
        at = min(lo + 0.5 * tileSize, hi - 1.0);
        gl_PointSize = tileSize;
    } else {
        // Corners (0, 0), (1, 0), (0, 1) and (1, 0), (0, 1), (1, 1).
        int k = gl_VertexID % 6;
        int c = k < 3 ? k : k - 2;
        at = mix(lo, hi, vec2(float(c & 1), float(c >> 1)));
    }
    bool empty = (tileBits.x | tileBits.y | tileBits.z) == 0u;
    gl_Position = empty ? vec4(-2.0, -2.0, 0.0, 1.0) : vec4(at / outSize * 2.0 - 1.0, 0.0, 1.0);
}
