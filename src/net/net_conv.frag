// A KH × KW convolution with stride SH, SW and bias, four output channels a fragment, the
// activation ACT fused in. TensorFlow's SAME padding: texels the kernel reaches outside the
// input count as zero, padBefore of them before the first row and column, the rest after.
// Weights: the layer's atlas row for this output group, column (tap · inGroups + i) · 4 + j
// holding the four outputs' weights of input channel 4i + j; the bias after the last tap.
// With GATE the input is a product by a squeeze-and-excite gate, made here as it is read, and
// with ADDEND that product plus another tensor.
uniform sampler2D inputTensor;
uniform ivec3 inSize;  // width, height, channel groups
uniform ivec2 padBefore;
uniform int weightRow;
#ifdef GATE
uniform sampler2D gate;  // 1 × 1 × C: the input's channels multiplied by it as they are read
#endif
#ifdef ADDEND
uniform sampler2D addend;  // the input's shape: added to the gated input as it is read
#endif

void main() {
  ivec2 xy;
  int group;
  OutTexel(xy, group);
  int row = weightRow + group;
  int inGroups = inSize.z;
  vec4 acc = WeightColumn(KH * KW * inGroups * 4, row);
  ivec2 base = xy * ivec2(SW, SH) - padBefore;
  for (int ky = 0; ky < KH; ++ky) {
    for (int kx = 0; kx < KW; ++kx) {
      ivec2 p = base + ivec2(kx, ky);
      ivec2 c = clamp(p, ivec2(0), inSize.xy - 1);
      float inside = all(equal(p, c)) ? 1.0 : 0.0;
      int column = (ky * KW + kx) * inGroups * 4;
      for (int i = 0; i < inGroups; ++i) {
        vec4 v = TensorAt(inputTensor, inSize.x, c, i);
#ifdef GATE
        v *= texelFetch(gate, ivec2(i, 0), 0);
#endif
#ifdef ADDEND
        v += TensorAt(addend, inSize.x, c, i);
#endif
        v *= inside;
        mat4 w = WeightBlock(column, row);
        acc += w * v;
        column += 4;
      }
    }
  }
  Store(acc, group);
}
