// A transposed convolution whose kernel is its stride (KH = SH, KW = SW): input texel (x, y)
// spreads over the output block (x · SW + kx, y · SH + ky), each output taking the one tap
// (ky, kx) of every input channel, in the model's order [out][ky][kx][in]. Bias and ACT as in
// net_conv.frag; so are the weights' columns.
uniform sampler2D inputTensor;
uniform ivec3 inSize;  // width, height, channel groups
uniform int weightRow;

void main() {
  ivec2 xy;
  int group;
  OutTexel(xy, group);
  int row = weightRow + group;
  int inGroups = inSize.z;
  ivec2 src = xy / ivec2(SW, SH);
  ivec2 k = xy - src * ivec2(SW, SH);
  vec4 acc = WeightColumn(KH * KW * inGroups * 4, row);
  int column = (k.y * KW + k.x) * inGroups * 4;
  for (int i = 0; i < inGroups; ++i) {
    vec4 v = TensorAt(inputTensor, inSize.x, src, i);
    mat4 w = WeightBlock(column, row);
    acc += w * v;
    column += 4;
  }
  Store(acc, group);
}
