#version 410 core
// The guided filter's inputs at its working size: the picture's luma I (the guide, averaged
// over four bilinear taps across the working texel) and the mask p over the frame (0 outside
// the region), as (I, p, I * I, I * p) for the box means. Non-finite input counts as 0.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform sampler2D mask;      // probability in red, over the region
uniform vec2 maxUV;          // the part of the input texture that holds the picture
uniform vec2 guideTexel;     // one working texel in frame coordinates
uniform vec4 region;         // x0, y0, x1, y1 in frame coordinates

float Luma(vec2 frameUV) {
  vec3 c = texture(inputTexture, frameUV * maxUV).rgb;
  if (any(isnan(c)) || any(isinf(c))) c = vec3(0.0);
  return dot(clamp(c, 0.0, 1.0), vec3(0.299, 0.587, 0.114));
}

void main() {
  vec2 q = 0.25 * guideTexel;
  float i = 0.25 * (Luma(uv + vec2(-q.x, -q.y)) + Luma(uv + vec2(q.x, -q.y)) +
                    Luma(uv + vec2(-q.x, q.y)) + Luma(uv + vec2(q.x, q.y)));
  vec2 r = (uv - region.xy) / (region.zw - region.xy);
  float p = 0.0;
  if (all(greaterThanEqual(r, vec2(0.0))) && all(lessThanEqual(r, vec2(1.0)))) {
    p = texture(mask, r).r;
  }
  fragColor = vec4(i, p, i * i, i * p);
}
