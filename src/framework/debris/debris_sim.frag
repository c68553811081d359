// Debris simulation: advances piece i (the fragment's column) by one frame step and writes its
// four state texels at once. A living piece flies with exact linear drag towards its terminal
// velocity, takes turbulence, bounces off the body, the floor and the frame sides, tumbles and
// ages; a dead piece may be born on the outline of a fast-moving body (or drip from a still
// one) with the body's momentum, an outward kick and a size set by the violence of the move.
in vec2 uv;
layout(location = 0) out vec4 outState0;  // position, velocity
layout(location = 1) out vec4 outState1;  // life, gravity, angle, spin
layout(location = 2) out vec4 outState2;  // size, seed, spawned, lifetime factor
layout(location = 3) out vec4 outState3;  // depth, depth velocity, tilt, tilt speed

uniform sampler2D fxTex;      // the effect's picture of this frame
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D physTex;    // rg: body velocity, uv/s
uniform sampler2D fieldTex;   // r mask, g small blur, b wide mask
uniform sampler2D motionTex;  // r motion history
uniform sampler2D s3Tex;

uniform float useMotion;
uniform float dt;
uniform float amount;
uniform float inertia;
uniform float seed;
uniform float aspect;

uniform float mG;
uniform float mTau;
uniform float mInherit;
uniform float mPop;
uniform float mSpin;
uniform float mLife;
uniform float mSizeMin;
uniform float mSizeMax;
uniform float mSpawn;
uniform float mDrip;
uniform float mTurb;
uniform float mSizeBy;
uniform float mRest;
uniform float mFric;
uniform float mCollide;
uniform float mFloor;

const float kStep = 0.004;  // central-difference step of the wide-mask gradient

vec2 wideMaskGradient(vec2 p)
{
    return vec2(texture(fieldTex, p + vec2(kStep, 0.0)).b - texture(fieldTex, p - vec2(kStep, 0.0)).b,
                texture(fieldTex, p + vec2(0.0, kStep)).b - texture(fieldTex, p - vec2(0.0, kStep)).b);
}

void main()
{
    int i = int(gl_FragCoord.x);
    float fi = float(i);
    float s = seed;
    vec4 st0 = texelFetch(s0Tex, ivec2(i, 0), 0);
    vec4 st1 = texelFetch(s1Tex, ivec2(i, 0), 0);
    vec4 st2 = texelFetch(s2Tex, ivec2(i, 0), 0);
    vec4 st3 = texelFetch(s3Tex, ivec2(i, 0), 0);

    vec2 pos = st0.xy;
    vec2 vel = st0.zw;
    float life = st1.r;
    float grav = st1.g;
    float angle = st1.b;
    float spin = st1.a;
    float size = st2.r;
    float pieceSeed = st2.g;
    float spawned = 0.0;
    float lifeFactor = st2.a > 0.1 ? st2.a : 1.0;
    float z = st3.r;
    float zv = st3.g;
    float tilt = st3.b;
    float tiltSpeed = st3.a;

    float mid = (mSizeMin + mSizeMax) * 0.5;

    if (life > 0.0) {
        // Linear drag towards the terminal velocity, solved exactly for the frame step.
        float tau = mTau * clamp(size / max(mid, 1e-4), 0.35, 2.8);
        float k = exp(-dt / tau);
        vec2 g = vec2(0.0, -grav * tau);
        vec2 u = vel;
        vel = g + (u - g) * k;
        vel += vec2(hash(fi, s) - 0.5, hash(s, fi + 5.0) - 0.5) * mTurb * vec2(1.0 / aspect, 1.0)
               * sqrt(dt) * 4.0;
        pos += g * dt + (u - g) * tau * (1.0 - k);

        // Body: bounce off the surface (in true proportions) and push out of it.
        float age = (1.0 - life) * mLife;
        if (mCollide > 0.0 && age > 0.08 && abs(z) < 0.28) {
            vec4 field = texture(fieldTex, pos);
            if (field.r > 0.5) {
                vec2 grad = wideMaskGradient(pos);
                grad.x /= aspect;
                float len = length(grad);
                if (len > 1e-6) {
                    vec2 n = -grad / len;
                    vec2 bs = texture(physTex, pos).rg * 1.6;
                    bs.x *= aspect;
                    vec2 rel = vec2(vel.x * aspect, vel.y) - bs;
                    float vn = dot(rel, n);
                    if (vn < 0.0) {
                        vec2 tangential = rel - vn * n;
                        float rest = mRest * mCollide;
                        float fric = mFric * mCollide;
                        vec2 bounced = -rest * vn * n + tangential * (1.0 - fric);
                        spin += (tangential.x * n.y - tangential.y * n.x) * 40.0 * fric;
                        tiltSpeed += abs(vn) * 6.0 * fric;
                        vec2 v = bs + bounced;
                        vel = vec2(v.x / aspect, v.y);
                    }
                    float penetration = max((field.g - 0.5) * 0.03, 0.0) + 0.004;
                    pos += vec2(n.x / aspect, n.y) * penetration * mCollide;
                }
            }
        }

        // Floor, for pieces that fall.
        if (mFloor > 0.5 && mCollide > 0.0 && grav > 0.05) {
            float floorY = 0.03 + size * 0.5;
            if (pos.y < floorY) {
                pos.y = floorY;
                if (vel.y < 0.0) {
                    vel.y = -vel.y * mRest;
                    if (vel.y < 0.06) vel.y = 0.0;  // settled: it only slides from now on
                    vel.x *= 1.0 - mFric * 0.7;
                    spin *= 0.4;
                    tiltSpeed *= 0.3;
                }
                vel.x *= exp(-dt * 6.0 * mFric);
                tilt = mix(tilt, floor(tilt / 3.14159 + 0.5) * 3.14159, 0.25);
            }
        }

        // Frame sides; there is no ceiling.
        if (mCollide > 0.0) {
            if (pos.x < 0.0 && vel.x < 0.0) {
                pos.x = 0.0;
                vel.x = -vel.x * mRest;
            }
            if (pos.x > 1.0 && vel.x > 0.0) {
                pos.x = 1.0;
                vel.x = -vel.x * mRest;
            }
        }

        zv *= k;
        z = clamp(z + zv * dt, -1.1, 3.0);
        angle += spin * dt;
        spin *= exp(-dt / 1.5);
        tilt += tiltSpeed * dt;
        tiltSpeed *= exp(-dt / 2.0);

        life -= dt / (mLife * lifeFactor);
        if (pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35) life = 0.0;
    } else {
        life = 0.0;
        if (hash(fi, s) < min(amount * 0.6 * mSpawn, 0.95)) {
            for (int k = 0; k < 24; ++k) {
                float fk = float(k);
                vec2 q = vec2(hash(fi * 1.37 + fk, s * 1.1), hash(fk * 2.11 + fi, s * 1.7 + 3.0));
                vec2 bv = texture(physTex, q).rg * 1.6;
                float speed = length(vec2(bv.x * aspect, bv.y));
                float edge = 1.0 - abs(texture(fieldTex, q).b - 0.5) * 2.0;
                float motion = useMotion > 0.5 ? texture(motionTex, q).r : 1.0;
                if (edge < 0.35 || motion < 0.3 || texture(fxTex, q).a < 0.6) continue;

                vec2 grad = wideMaskGradient(q);
                float len = length(grad);
                vec2 normal = len > 1e-5 ? -grad / len : vec2(0.0);
                bool drip = mDrip > 0.0 && normal.y < -0.55 && speed < 0.15;
                if (speed < 0.15 && !drip) continue;
                if (drip && hash(fi + 3.0, s * 2.3) > 0.25) continue;

                float r1 = hash(fi, s + 7.0);
                float r2 = hash(fi + 9.0, s);
                float r3 = hash(s, fi * 3.0);
                float r4 = hash(s * 0.7, fi + 11.0);
                float strength = smoothstep(0.15, 1.2, speed);

                pos = q;
                vec2 inherited = bv * mInherit * inertia;
                if (drip) {
                    vel = vec2(0.0, -0.05);
                } else {
                    vel = inherited
                          + normal * (mPop * (0.6 + 0.8 * r3) * (0.5 + strength))
                                * vec2(1.0 / aspect, 1.0) * inertia
                          + vec2(r1 - 0.5, r2 - 0.5) * vec2(0.14 / aspect, 0.14) * (0.5 + strength);
                }
                z = 0.0;
                zv = drip ? 0.0
                          : (r4 - 0.5) * 2.0 * (mPop * 1.8 + 0.15) * (0.4 + strength) * inertia;
                life = 1.0;
                grav = (mG >= 0.0 && mG < 0.5) ? 0.02 + 0.12 * r1 : mG * (0.8 + 0.4 * r1);
                angle = 0.0;
                spin = (r2 - 0.5) * 2.0 * mSpin * (0.5 + strength);
                tilt = 0.0;
                tiltSpeed = (r3 - 0.5) * 2.0 * (mSpin * 1.2 + 0.4) * (0.4 + strength);

                float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
                size = mix(mid, target, strength * abs(mSizeBy)) * (0.65 + 0.7 * r3);
                size *= exp((r4 - 0.5) * 1.9);  // tiny bits and a few big chunks
                size = clamp(size, mSizeMin * 0.4, mSizeMax * 2.0);

                // Light pieces are flung harder, heavy ones lag.
                float mass = clamp(size / max(mid, 1e-4), 0.4, 2.5);
                if (!drip) {
                    vel = (vel - inherited) / sqrt(mass) + inherited * (0.7 + 0.6 * fract(r2 * 5.3));
                }
                lifeFactor = 0.6 + 0.8 * fract(r1 * 7.31 + r4);
                pieceSeed = r1 * 97.0;
                spawned = 1.0;
                break;
            }
        }
    }

    outState0 = vec4(pos, vel);
    outState1 = vec4(max(life, 0.0), grav, angle, spin);
    outState2 = vec4(size, pieceSeed, spawned, lifeFactor);
    outState3 = vec4(z, zv, tilt, tiltSpeed);
}
