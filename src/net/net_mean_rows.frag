// First level of the mean over a whole map: the fragment (g, y) sums row y of channel group g
// (inSize.x texels). The second level (net_mean_total.frag) adds the rows.
uniform sampler2D inputTensor;
uniform ivec3 inSize;  // width, height, channel groups

void main() {
  ivec2 f = ivec2(gl_FragCoord.xy);
  vec4 sum = vec4(0.0);
  for (int x = 0; x < inSize.x; ++x) sum += TensorAt(inputTensor, inSize.x, ivec2(x, f.y), f.x);
  fragColor = sum;
}
