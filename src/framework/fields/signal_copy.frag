#version 410 core
// The two channels of the smoothed field that the physics signal is made of (g soft mask,
// a luma), texel for texel: alone into a two-channel target, and beside the previous frame's
// signal in a four-channel one, for the physics window's centres. A filtered read of a copy at
// any point gives what a filtered read of the source gives in those channels.
layout(location = 0) out vec2 signalOut;
layout(location = 1) out vec4 pairOut;
uniform sampler2D fieldTex;    // smoothed mask field
uniform sampler2D prevSigTex;  // the last physics step's signal output

void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  signalOut = texelFetch(fieldTex, p, 0).ga;
  pairOut = vec4(signalOut, texelFetch(prevSigTex, p, 0).rg);
}
