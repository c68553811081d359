// Zul Alpha's output, at the output's size, after the kit's header (inputTexture, i_uv,
// fragColor). The matte: the mask over the region (upsampled bilinearly), moved towards the
// guided filter's fit to the full-resolution picture by `refine`, cut by the ramp, 0 outside
// the region, inverted on request. Then the cut-out (premultiplied: colour × matte, alpha =
// input alpha × matte), the matte as opaque grey, or the picture with the matte tinted.
uniform sampler2D maskTexture;   // probability in red, over the region
uniform sampler2D guideTexture;  // mean a, b of the guided filter over the frame
uniform vec2 maxUV;
uniform vec4 region;      // x0, y0, x1, y1 in frame coordinates
uniform float rampLow;    // matte 0 at or below
uniform float rampHigh;   // matte 1 at or above; equal to rampLow for a hard cut
uniform float refine;
uniform float invertMatte;
uniform int outputMode;   // 0 cut-out, 1 matte, 2 overlay

vec4 FiniteColour(vec4 c) {
  return (any(isnan(c)) || any(isinf(c))) ? vec4(0.0) : c;
}

void main() {
  vec2 frameUV = i_uv / maxUV;
  vec4 colour = FiniteColour(texture(inputTexture, i_uv));
  vec2 r = (frameUV - region.xy) / (region.zw - region.xy);
  bool inside = all(greaterThanEqual(r, vec2(0.0))) && all(lessThanEqual(r, vec2(1.0)));
  float p = texture(maskTexture, r).r;
  if (refine > 0.0) {
    vec2 ab = texture(guideTexture, frameUV).rg;
    float fit = ab.x * dot(colour.rgb, vec3(0.299, 0.587, 0.114)) + ab.y;
    p = mix(p, fit, refine);
  }
  float matte = rampHigh > rampLow ? smoothstep(rampLow, rampHigh, p) : step(rampLow, p);
  if (!inside || isnan(matte)) matte = 0.0;
  if (invertMatte > 0.5) matte = 1.0 - matte;

  if (outputMode == 1) {
    fragColor = vec4(vec3(matte), 1.0);
  } else if (outputMode == 2) {
    vec3 tinted = mix(colour.rgb, vec3(1.0, 0.15, 0.35), 0.5 * matte);
    // The region's border, about a pixel wide, so that Zoom and Center can be set by eye (when
    // the region is less than the frame).
    vec2 border = fwidth(r) * 1.2;
    bool smaller = region.z - region.x < 1.0;
    bool onBorder = smaller && inside &&
                    (any(lessThan(r, border)) || any(greaterThan(r, 1.0 - border)));
    fragColor = vec4(onBorder ? vec3(1.0, 0.85, 0.1) : tinted, 1.0);
  } else {
    fragColor = vec4(colour.rgb * matte, colour.a * matte);
  }
}
