
// The framework's entry point around the effect's own (renamed) main: whole-picture lag of the
// body, studio 3D, the motion-only reveal. The switches come from the defines block. A main
// variant may also fix the inertia path (FX_INERTIA_PATH 0 none, 1 the nine taps, 2 the
// low-passed field); without it the path is chosen per frame by `Inertia` and `fxInertiaPre`.
#if FX_GENERIC_INERTIA
// The spring displacement of physField's ba, in a two-channel copy that the physics pass
// writes with it: the same values at half the bytes per texel.
uniform sampler2D inertiaDisp;

// Golden-angle disc of nine taps, centre weighted twice.
vec2 fxInertiaTaps(vec2 uv0)
{
    vec2 sum = vec2(0.0);
    float wsum = 0.0;
    for (int k = 0; k < 9; k++) {
        float an = 2.39996 * float(k);
        float r = k == 0 ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
        vec2 off = vec2(cos(an) * r * resolution.y / resolution.x, sin(an) * r);
        float w = k == 0 ? 2.0 : 1.0;
        sum += w * texture(inertiaDisp, clamp(uv0 + off, 0.0, 1.0)).rg;
        wsum += w;
    }
    return sum / wsum;
}

// Large outputs: the pipeline has low-passed the displacement into a field already.
vec2 fxInertiaField(vec2 uv0) { return texture(inertiaField, clamp(uv0, 0.0, 1.0)).rg; }

// The lagged coordinate for a mean displacement Dm.
vec2 fxInertiaUV(vec2 Dm)
{
    float dl = length(Dm);
    if (dl > 0.02) Dm *= 0.02 / dl;
    // A body at rest must not jitter.
    Dm *= smoothstep(0.0015, 0.005, dl);
    return i_uv - Dm * Inertia * maxUV;
}
#endif

void main()
{
    vec2 uv0 = i_uv / maxUV;
    fxUV = i_uv;
    fxUV0 = i_uv;
#if FX_GENERIC_INERTIA
#if !defined(FX_INERTIA_PATH)
    if (Inertia > 0.0) {
        vec2 Dm;
        if (fxInertiaPre > 0.5) {
            Dm = fxInertiaField(uv0);
        } else {
            Dm = fxInertiaTaps(uv0);
        }
        fxUV = fxInertiaUV(Dm);
    }
#elif FX_INERTIA_PATH == 1
    fxUV = fxInertiaUV(fxInertiaTaps(uv0));
#elif FX_INERTIA_PATH == 2
    fxUV = fxInertiaUV(fxInertiaField(uv0));
#endif
#endif
    fxMainZul();
#if FX_MAKE_3D
    if (Studio_3D > 0.001) {
        // The effect's own safePM ran before this step; make3DPM's saturation boost can push a
        // channel above alpha or below zero, so its result is guarded again.
        fragColor = safePM(
            make3DPM(fragColor, uv0, Studio_3D * 0.9, Studio_3D * 0.6, Studio_3D * 0.7));
    }
#endif
#if FX_MOTION_REVEAL
    if (Motion_Mode > 0.5 && Motion > 0.001) {
        float mv = smoothstep(0.02, 0.5, texture(revealField, i_uv).r);
        // The input picture shows through here unguarded by the effect: a float input may hold
        // values no premultiplied output can.
        fragColor = safePM(mix(srcPM(uv0), fragColor, mix(1.0, mv, Motion)));
    }
#endif
#if FX_BRAND
    fragColor = brandScreen(fragColor, uv0);
#endif
}
