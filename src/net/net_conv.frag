// A KH × KW convolution with stride SH, SW and bias, four output channels a fragment, the
// activation ACT fused in. TensorFlow's SAME padding: texels the kernel reaches outside the
// input count as zero, padBefore of them before the first row and column, the rest after.
// Weights: the layer's atlas row for this output group, column (tap · inGroups + i) · 4 + j
// holding the four outputs' weights of input channel 4i + j; the bias after the last tap.
uniform sampler2D inputTensor;
uniform sampler2D weights;
uniform ivec3 inSize;  // width, height, channel groups
uniform ivec2 padBefore;
uniform int weightRow;

void main() {
  ivec2 xy;
  int group;
  OutTexel(xy, group);
  int row = weightRow + group;
  int inGroups = inSize.z;
  vec4 acc = texelFetch(weights, ivec2(KH * KW * inGroups * 4, row), 0);
  ivec2 base = xy * ivec2(SW, SH) - padBefore;
  for (int ky = 0; ky < KH; ++ky) {
    for (int kx = 0; kx < KW; ++kx) {
      ivec2 p = base + ivec2(kx, ky);
      ivec2 c = clamp(p, ivec2(0), inSize.xy - 1);
      float inside = all(equal(p, c)) ? 1.0 : 0.0;
      int column = (ky * KW + kx) * inGroups * 4;
      for (int i = 0; i < inGroups; ++i) {
        vec4 v = TensorAt(inputTensor, inSize.x, c, i) * inside;
        mat4 w = mat4(texelFetch(weights, ivec2(column, row), 0),
                      texelFetch(weights, ivec2(column + 1, row), 0),
                      texelFetch(weights, ivec2(column + 2, row), 0),
                      texelFetch(weights, ivec2(column + 3, row), 0));
        acc += w * v;
        column += 4;
      }
    }
  }
  Store(acc, group);
}
