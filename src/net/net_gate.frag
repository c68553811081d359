// A squeeze-and-excite gate in one pass: the second level of the mean over the map (its row
// sums from net_mean_rows.frag) and the one or two 1 × 1 convolutions on it. With HIDDEN the
// gate has two: the first (hiddenGroups output groups, activation ACT_HIDDEN, weights from
// weightRow) is made whole in every fragment, the second (weightRow2) gives this fragment's
// group with ACT. Without, one convolution from weightRow. Tiny: the output is 1 × 1.
#define MAX_GROUPS 32
uniform sampler2D rowSums;
uniform ivec3 inSize;  // the map's width, height, channel groups
uniform int weightRow;
uniform int weightRow2;
uniform int hiddenGroups;

// bias + weights × v over `groups` input groups, from the atlas row `row`.
vec4 PointConv(int row, int groups, vec4 v[MAX_GROUPS]) {
  vec4 result = WeightColumn(groups * 4, row);
  for (int i = 0; i < groups; ++i) {
    mat4 w = WeightBlock(i * 4, row);
    result += w * v[i];
  }
  return result;
}

void main() {
  ivec2 xy;
  int group;
  OutTexel(xy, group);
  vec4 mean[MAX_GROUPS];
  float count = float(inSize.x * inSize.y);
  for (int i = 0; i < inSize.z; ++i) {
    vec4 sum = vec4(0.0);
    for (int y = 0; y < inSize.y; ++y) sum += texelFetch(rowSums, ivec2(i, y), 0);
    mean[i] = sum / count;
  }
#ifdef HIDDEN
  vec4 hidden[MAX_GROUPS];
  for (int h = 0; h < hiddenGroups; ++h) {
    hidden[h] = ActivateBy(ACT_HIDDEN, PointConv(weightRow + h, inSize.z, mean));
  }
  vec4 result = PointConv(weightRow2 + group, hiddenGroups, hidden);
#else
  vec4 result = PointConv(weightRow + group, inSize.z, mean);
#endif
  Store(result, group);
}
