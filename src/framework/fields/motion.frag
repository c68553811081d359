#version 410 core
// Motion pass: marks luma changes since the previous frame (g) and keeps a fading, spreading
// trail of them (r); b stores this frame's luma for the next comparison.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D inputTexture;
uniform sampler2D prevTex;  // motion field of the previous frame
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float sens;
uniform float decay;
uniform float warm;

// On the stored (premultiplied) colour, so that alpha changes count as luma changes.
float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

// A host may hand over a float texture: a tap that is not finite counts as black, and a huge
// one is held to what the half-float field can store, so no field value is ever NaN or infinite.
float lumaAt(vec2 q)
{
    float l = luma(texture(inputTexture, clamp(q, 0.0, 1.0) * maxUV).rgb);
    return (isnan(l) || isinf(l)) ? 0.0 : clamp(l, -60000.0, 60000.0);
}

void main() {
  vec2 o = fieldTexel * 0.25;
  float lc = 0.25 * (lumaAt(uv + vec2(-o.x, -o.y)) + lumaAt(uv + vec2(o.x, -o.y)) +
                     lumaAt(uv + vec2(-o.x, o.y)) + lumaAt(uv + vec2(o.x, o.y)));
  vec4 prev = texture(prevTex, uv);

  float thr = mix(0.14, 0.012, sens);
  // Cold frames compare against a luma that was never written: no motion then.
  float raw = smoothstep(thr, thr * 2.5 + 0.02, abs(lc - prev.b)) * warm;

  float nb = 0.25 * (texture(prevTex, uv + vec2(fieldTexel.x, 0.0)).r +
                     texture(prevTex, uv - vec2(fieldTexel.x, 0.0)).r +
                     texture(prevTex, uv + vec2(0.0, fieldTexel.y)).r +
                     texture(prevTex, uv - vec2(0.0, fieldTexel.y)).r);
  float hist = max(raw, mix(prev.r, nb, 0.5) * decay);

  fragColor = vec4(hist, raw, lc, 1.0);
}
