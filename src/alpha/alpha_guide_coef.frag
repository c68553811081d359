#version 410 core
// The guided filter's coefficients: the box means up (this pass) of the means across (the
// source), then for q = a * I + b the least-squares fit of p to I in the window:
// a = cov(I, p) / (var(I) + epsilon), b = mean(p) - a * mean(I).
in vec2 uv;
out vec4 fragColor;

uniform sampler2D source;  // means across of (I, p, I * I, I * p)
uniform vec2 texelStep;
uniform int radius;
uniform float epsilon;

void main() {
  vec4 sum = texture(source, uv);
  for (int i = 1; i <= radius; ++i) {
    vec2 offset = float(i) * texelStep;
    sum += texture(source, uv - offset) + texture(source, uv + offset);
  }
  vec4 m = sum / float(2 * radius + 1);
  float variance = max(m.z - m.x * m.x, 0.0);
  float a = (m.w - m.x * m.y) / (variance + epsilon);
  float b = m.y - a * m.x;
  fragColor = vec4(a, b, 0.0, 1.0);
}
