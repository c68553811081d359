// Bilinear resize as TensorFlow defines it: output texel i samples the input at
// (i + centre) · scale - centre, centre 0.5 with half-pixel centres and 0 otherwise, scale
// in / out ((in - 1) / (out - 1) with aligned corners), the four texels around it clamped to
// the edge. ACT fused in.
uniform sampler2D inputTensor;
uniform ivec3 inSize;  // width, height, channel groups
uniform vec2 scale;
uniform float centre;
#ifdef GATE
uniform sampler2D gate;  // 1 × 1 × C: the input was multiplied by it (the same after resizing)
#endif

void main() {
  ivec2 xy;
  int group;
  OutTexel(xy, group);
  vec2 src = (vec2(xy) + centre) * scale - centre;
  vec2 lo = floor(src);
  vec2 f = src - lo;
  ivec2 last = inSize.xy - 1;
  ivec2 p0 = clamp(ivec2(lo), ivec2(0), last);
  ivec2 p1 = clamp(ivec2(lo) + 1, ivec2(0), last);
  vec4 top = mix(TensorAt(inputTensor, inSize.x, p0, group),
                 TensorAt(inputTensor, inSize.x, ivec2(p1.x, p0.y), group), f.x);
  vec4 bottom = mix(TensorAt(inputTensor, inSize.x, ivec2(p0.x, p1.y), group),
                    TensorAt(inputTensor, inSize.x, p1, group), f.x);
  vec4 result = mix(top, bottom, f.y);
#ifdef GATE
  result *= texelFetch(gate, ivec2(group, 0), 0);
#endif
  Store(result, group);
}
