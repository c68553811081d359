// The sum of two tensors of one shape, ACT fused in.
uniform sampler2D inputTensor;
uniform sampler2D second;

void main() {
  ivec2 xy;
  int group;
  OutTexel(xy, group);
  Store(TensorAt(inputTensor, outSize.x, xy, group) + TensorAt(second, outSize.x, xy, group), group);
}
