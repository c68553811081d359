#version 410 core
// The two channels of the smoothed field that the physics signal is made of (g soft mask,
// a luma), texel for texel into a two-channel target. A filtered read of the copy at any point
// then gives what a filtered read of the field gives in those channels, at half the texel size.
layout(location = 0) out vec2 signalOut;
uniform sampler2D fieldTex;

void main() { signalOut = texelFetch(fieldTex, ivec2(gl_FragCoord.xy), 0).ga; }
