// The model's input: the region of the picture (texture coordinates, bottom-left origin)
// stretched to the input tensor with the picture sampled bilinearly (the sampler object the
// engine binds: linear, clamped to the edge, no mipmaps), RGB as it stands, the model's rows
// top-down. A value that is not a number, or outside 0..1, is brought into 0..1.
uniform sampler2D picture;
uniform vec4 region;  // x0, y0, x1, y1

void main() {
  ivec2 xy;
  int group;
  OutTexel(xy, group);
  vec2 t = (vec2(xy) + 0.5) / vec2(outSize.xy);
  vec2 uv = vec2(mix(region.x, region.z, t.x), mix(region.w, region.y, t.y));
  vec3 rgb = texture(picture, uv).rgb;
  rgb = mix(rgb, vec3(0.0), bvec3(isnan(rgb)));
  Store(vec4(clamp(rgb, 0.0, 1.0), 0.0), group);
}
