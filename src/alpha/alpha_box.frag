#version 410 core
// One direction of the guided filter's box mean: the mean of 2 × radius + 1 texels along
// `texelStep`, the texture's edge texels repeated beyond it.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D source;
uniform vec2 texelStep;
uniform int radius;

void main() {
  vec4 sum = texture(source, uv);
  for (int i = 1; i <= radius; ++i) {
    vec2 offset = float(i) * texelStep;
    sum += texture(source, uv - offset) + texture(source, uv + offset);
  }
  fragColor = sum / float(2 * radius + 1);
}
