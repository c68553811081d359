// A KH × KW depthwise convolution (one filter a channel) with stride SH, SW and bias, SAME
// padding as in net_conv.frag, the activation ACT fused in. Weights: the group's atlas row,
// column tap holding its four filters' taps, the bias at column KH · KW.
uniform sampler2D inputTensor;
uniform ivec3 inSize;  // width, height, channel groups
uniform ivec2 padBefore;
uniform int weightRow;

void main() {
  ivec2 xy;
  int group;
  OutTexel(xy, group);
  int row = weightRow + group;
  vec4 acc = WeightColumn(KH * KW, row);
  ivec2 base = xy * ivec2(SW, SH) - padBefore;
  for (int ky = 0; ky < KH; ++ky) {
    for (int kx = 0; kx < KW; ++kx) {
      ivec2 p = base + ivec2(kx, ky);
      ivec2 c = clamp(p, ivec2(0), inSize.xy - 1);
      float inside = all(equal(p, c)) ? 1.0 : 0.0;
      acc += WeightColumn(ky * KW + kx, row) *
             TensorAt(inputTensor, inSize.x, c, group) * inside;
    }
  }
  Store(acc, group);
}
