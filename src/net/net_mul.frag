// The product of two tensors: of one shape, or (GATE) the first by a 1 × 1 gate of its
// channels (a squeeze-and-excite gate), read once per texel. ACT fused in.
uniform sampler2D inputTensor;
uniform sampler2D second;

void main() {
  ivec2 xy;
  int group;
  OutTexel(xy, group);
#ifdef GATE
  vec4 b = texelFetch(second, ivec2(group, 0), 0);
#else
  vec4 b = TensorAt(second, outSize.x, xy, group);
#endif
  Store(TensorAt(inputTensor, outSize.x, xy, group) * b, group);
}
