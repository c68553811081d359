#version 410 core
// Copies the picture part of the input into an echo frame.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;

void main() {
  fragColor = texture(inputTexture, uv * maxUV);
}
