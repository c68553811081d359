// Debris picture: the effect's picture scaled up into the host viewport, as the render pass
// composes it where no piece lies (premultiplied, each colour clamped to alpha). The render
// pass then draws over it the tiles where pieces may show.
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;

void main()
{
    vec4 o = texture(fxTex, uv);
    float alpha = clamp(o.a, 0.0, 1.0);
    fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(alpha)), alpha);
}
