// Second level of the mean over a whole map: the row sums of channel group g (a column of the
// first level's scratch, inSize.y texels) over the map's size, into the 1 × 1 output.
uniform sampler2D rowSums;
uniform ivec3 inSize;  // the map's width, height, channel groups

void main() {
  ivec2 xy;
  int group;
  OutTexel(xy, group);
  vec4 sum = vec4(0.0);
  for (int y = 0; y < inSize.y; ++y) sum += texelFetch(rowSums, ivec2(group, y), 0);
  Store(sum / float(inSize.x * inSize.y), group);
}
