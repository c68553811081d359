// An activation (ACT) on its own, where the model has one that follows no layer it fuses into.
uniform sampler2D inputTensor;

void main() {
  ivec2 xy;
  int group;
  OutTexel(xy, group);
  Store(TensorAt(inputTensor, outSize.x, xy, group), group);
}
