#version 410 core
// Blit: copies the render-scaled picture into the host's framebuffer (scaled by the viewport).
in vec2 uv;
out vec4 fragColor;

uniform sampler2D src;

void main() { fragColor = texture(src, uv); }
