
// The framework's entry point around the effect's own (renamed) main: whole-picture lag of the
// body, studio 3D, the motion-only reveal. The switches come from the defines block. A main
// variant may also fix the inertia path (FX_INERTIA_PATH 0 none, 1 the nine taps, 2 the
// low-passed field); without it the path is chosen per frame by `Inertia` and `fxInertiaPre`.
// A studio 3D variant may draw only the quiet blocks of the mask field (FX_STUDIO_FLAT 1).
#if FX_GENERIC_INERTIA
// The spring displacement of physField's ba, in a two-channel copy that the physics pass
// writes with it: the same values at half the bytes per texel.
uniform sampler2D inertiaDisp;

// Golden-angle disc of nine taps, centre weighted twice: tap k at angle 2.39996 k and radius
// 0.04 sqrt(k / 8) of the picture height, written out as (cos, sin) x radius.
const vec2 kFxInertiaTap[9] = vec2[](
    vec2(0.0, 0.0), vec2(-0.0104279397, 0.00955290813), vec2(0.00174838735, -0.0199234318),
    vec2(0.0149038341, 0.0194390267), vec2(-0.0278519653, -0.00492625404),
    vec2(0.0266816057, -0.0169732682), vec2(-0.00899231713, 0.0334535241),
    vec2(-0.0172462873, -0.033204902), vec2(0.0375731997, 0.013720586));

// The mean of the first n taps (9, or 0 where the pixel's block is still: then no lag).
vec2 fxInertiaTaps(vec2 uv0, int n)
{
    vec2 sum = vec2(0.0);
    float wsum = 0.0;
    // The table is read at min(k, 8), which is k, so that the compiler cannot bound the loop by
    // the table's size and unroll it: unrolled, every pixel would pay for all nine taps even
    // where the still blocks skip them.
    for (int k = 0; k < n; k++) {
        vec2 tap = kFxInertiaTap[min(k, 8)];
        vec2 off = vec2(tap.x * resolution.y / resolution.x, tap.y);
        float w = k == 0 ? 2.0 : 1.0;
        sum += w * texture(inertiaDisp, clamp(uv0 + off, 0.0, 1.0)).rg;
        wsum += w;
    }
    return n > 0 ? sum / wsum : vec2(0.0);
}

// Still blocks of the displacement (1 where nothing within the taps' reach moves enough to lag
// the picture), when the frame made them.
uniform sampler2D fxInertiaStill;
uniform float fxInertiaStillOn;
uniform vec2 fxInertiaStillScale;  // blocks per uv unit
int fxInertiaTapCount(vec2 uv0)
{
    ivec2 b = min(ivec2(clamp(uv0, 0.0, 1.0) * fxInertiaStillScale),
                  textureSize(fxInertiaStill, 0) - 1);
    return fxInertiaStillOn > 0.5 && texelFetch(fxInertiaStill, b, 0).r > 0.5 ? 0 : 9;
}

// Large outputs: the pipeline has low-passed the displacement into a field already.
vec2 fxInertiaField(vec2 uv0) { return texture(inertiaField, clamp(uv0, 0.0, 1.0)).rg; }

// The lagged coordinate for a mean displacement Dm.
vec2 fxInertiaUV(vec2 Dm)
{
    float dl = length(Dm);
    // A select, not a branch: llvmpipe runs the effect after a per-pixel branch at a much
    // higher cost.
    Dm = dl > 0.02 ? Dm * (0.02 / dl) : Dm;
    // A body at rest must not jitter.
    Dm *= smoothstep(0.0015, 0.005, dl);
    return i_uv - Dm * Inertia * maxUV;
}
#endif

#if FX_MAKE_3D && !defined(FX_STUDIO_FLAT)
// 1 in the main variant that draws the blocks where every mask-field tap of studio 3D reads 0
// (main_tiles.vert): it takes none of them.
#define FX_STUDIO_FLAT 0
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
            Dm = fxInertiaTaps(uv0, 9);
        }
        fxUV = fxInertiaUV(Dm);
    }
#elif FX_INERTIA_PATH == 1
    fxUV = fxInertiaUV(fxInertiaTaps(uv0, fxInertiaTapCount(uv0)));
#elif FX_INERTIA_PATH == 2
    fxUV = fxInertiaUV(fxInertiaField(uv0));
#endif
#endif
    fxMainZul();
#if FX_MAKE_3D
    if (Studio_3D > 0.001) {
        // The effect's own safePM ran before this step; make3DPM's saturation boost can push a
        // channel above alpha or below zero, so its result is guarded again.
        fragColor = safePM(make3DPM(fragColor, uv0, Studio_3D * 0.9, Studio_3D * 0.6,
                                    Studio_3D * 0.7, FX_STUDIO_FLAT != 0));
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
