#version 410 core
// Mask pass: per field cell, the share of four sub-samples that counts as the person (r) and
// the mean luma times alpha (a). g and b are filled by the two blur passes.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;  // 0 alpha, 1 luma key, 2 full frame
uniform float lumaKey;

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

void main() {
  vec2 o = fieldTexel * 0.25;
  vec2 taps[4] = vec2[4](vec2(-o.x, -o.y), vec2(o.x, -o.y), vec2(-o.x, o.y), vec2(o.x, o.y));
  int mode = int(maskMode + 0.5);

  float m = 0.0;
  float l = 0.0;
  for (int t = 0; t < 4; ++t) {
    // Clamp to the picture before mapping into the (possibly larger) texture, so edge cells
    // never read the unused texture area beyond the picture.
    vec4 texel = texture(inputTexture, clamp(uv + taps[t], 0.0, 1.0) * maxUV);
    // A float input may hold NaN or infinity; such a tap counts as transparent black, so that
    // nothing non-finite enters the fields (the smoothing would keep it, filtering spread it).
    if (any(isnan(texel)) || any(isinf(texel))) texel = vec4(0.0);
    vec3 straight = texel.a > 0.0001 ? texel.rgb / texel.a : vec3(0.0);
    float y = luma(straight);
    float sampleMask;
    if (mode == 0) {
      sampleMask = texel.a;
    } else if (mode == 1) {
      float covered = texel.a >= 0.0001 ? 1.0 : 0.0;
      sampleMask = smoothstep(lumaKey - 0.04, lumaKey + 0.04, y) * covered;
    } else {
      sampleMask = 1.0;
    }
    m += sampleMask;
    l += y * texel.a;
  }
  // Huge finite texels of a float input would overflow the half-float field into infinity.
  fragColor = clamp(vec4(m * 0.25, 0.0, 0.0, l * 0.25), vec4(-65000.0), vec4(65000.0));
}
