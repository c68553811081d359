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

// One piece's state, as the four state textures hold it.
struct Piece {
    vec2 pos;
    vec2 vel;
    float life;
    float grav;
    float angle;
    float spin;
    float size;
    float pieceSeed;
    float spawned;
    float lifeFactor;
    float z;
    float zv;
    float tilt;
    float tiltSpeed;
};

// A living piece's flight over the frame step: linear drag towards the terminal velocity, solved
// exactly, and turbulence. Returns the step's drag factor, which the depth velocity shares.
float fly(inout Piece p, float fi, float s, float mid)
{
    float tau = mTau * clamp(p.size / max(mid, 1e-4), 0.35, 2.8);
    float k = exp(-dt / tau);
    vec2 g = vec2(0.0, -p.grav * tau);
    vec2 u = p.vel;
    p.vel = g + (u - g) * k;
    p.vel += vec2(hash(fi, s) - 0.5, hash(s, fi + 5.0) - 0.5) * mTurb * vec2(1.0 / aspect, 1.0)
             * sqrt(dt) * 4.0;
    p.pos += g * dt + (u - g) * tau * (1.0 - k);
    return k;
}

// Body: bounce off the surface (in true proportions) and push out of it.
void collideWithBody(inout Piece p)
{
    float age = (1.0 - p.life) * mLife;
    if (mCollide > 0.0 && age > 0.08 && abs(p.z) < 0.28) {
        vec4 field = texture(fieldTex, p.pos);
        if (field.r > 0.5) {
            vec2 grad = wideMaskGradient(p.pos);
            grad.x /= aspect;
            float len = length(grad);
            if (len > 1e-6) {
                vec2 n = -grad / len;
                vec2 bs = texture(physTex, p.pos).rg * 1.6;
                bs.x *= aspect;
                vec2 rel = vec2(p.vel.x * aspect, p.vel.y) - bs;
                float vn = dot(rel, n);
                if (vn < 0.0) {
                    vec2 tangential = rel - vn * n;
                    float rest = mRest * mCollide;
                    float fric = mFric * mCollide;
                    vec2 bounced = -rest * vn * n + tangential * (1.0 - fric);
                    p.spin += (tangential.x * n.y - tangential.y * n.x) * 40.0 * fric;
                    p.tiltSpeed += abs(vn) * 6.0 * fric;
                    vec2 v = bs + bounced;
                    p.vel = vec2(v.x / aspect, v.y);
                }
                float penetration = max((field.g - 0.5) * 0.03, 0.0) + 0.004;
                p.pos += vec2(n.x / aspect, n.y) * penetration * mCollide;
            }
        }
    }
}

// The floor, for pieces that fall, and the frame sides; there is no ceiling.
void collideWithFrame(inout Piece p)
{
    if (mFloor > 0.5 && mCollide > 0.0 && p.grav > 0.05) {
        float floorY = 0.03 + p.size * 0.5;
        if (p.pos.y < floorY) {
            p.pos.y = floorY;
            if (p.vel.y < 0.0) {
                p.vel.y = -p.vel.y * mRest;
                if (p.vel.y < 0.06) p.vel.y = 0.0;  // settled: it only slides from now on
                p.vel.x *= 1.0 - mFric * 0.7;
                p.spin *= 0.4;
                p.tiltSpeed *= 0.3;
            }
            p.vel.x *= exp(-dt * 6.0 * mFric);
            p.tilt = mix(p.tilt, floor(p.tilt / 3.14159 + 0.5) * 3.14159, 0.25);
        }
    }
    if (mCollide > 0.0) {
        if (p.pos.x < 0.0 && p.vel.x < 0.0) {
            p.pos.x = 0.0;
            p.vel.x = -p.vel.x * mRest;
        }
        if (p.pos.x > 1.0 && p.vel.x > 0.0) {
            p.pos.x = 1.0;
            p.vel.x = -p.vel.x * mRest;
        }
    }
}

// Depth, tumbling and age; a piece that leaves the frame dies.
void tumbleAndAge(inout Piece p, float k)
{
    p.zv *= k;
    p.z = clamp(p.z + p.zv * dt, -1.1, 3.0);
    p.angle += p.spin * dt;
    p.spin *= exp(-dt / 1.5);
    p.tilt += p.tiltSpeed * dt;
    p.tiltSpeed *= exp(-dt / 2.0);

    p.life -= dt / (mLife * p.lifeFactor);
    if (p.pos.x < -0.2 || p.pos.x > 1.2 || p.pos.y < -0.2 || p.pos.y > 1.35) p.life = 0.0;
}

// A dead piece: with the frame's chance, born at the first of 24 random points on the outline
// of a fast-moving body (or dripping from a still one) with the body's momentum, an outward kick
// and a size set by the violence of the move.
void bear(inout Piece p, float fi, float s, float mid)
{
    p.life = 0.0;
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

            p.pos = q;
            vec2 inherited = bv * mInherit * inertia;
            if (drip) {
                p.vel = vec2(0.0, -0.05);
            } else {
                p.vel = inherited
                        + normal * (mPop * (0.6 + 0.8 * r3) * (0.5 + strength))
                              * vec2(1.0 / aspect, 1.0) * inertia
                        + vec2(r1 - 0.5, r2 - 0.5) * vec2(0.14 / aspect, 0.14) * (0.5 + strength);
            }
            p.z = 0.0;
            p.zv = drip ? 0.0
                        : (r4 - 0.5) * 2.0 * (mPop * 1.8 + 0.15) * (0.4 + strength) * inertia;
            p.life = 1.0;
            p.grav = (mG >= 0.0 && mG < 0.5) ? 0.02 + 0.12 * r1 : mG * (0.8 + 0.4 * r1);
            p.angle = 0.0;
            p.spin = (r2 - 0.5) * 2.0 * mSpin * (0.5 + strength);
            p.tilt = 0.0;
            p.tiltSpeed = (r3 - 0.5) * 2.0 * (mSpin * 1.2 + 0.4) * (0.4 + strength);

            float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
            p.size = mix(mid, target, strength * abs(mSizeBy)) * (0.65 + 0.7 * r3);
            p.size *= exp((r4 - 0.5) * 1.9);  // tiny bits and a few big chunks
            p.size = clamp(p.size, mSizeMin * 0.4, mSizeMax * 2.0);

            // Light pieces are flung harder, heavy ones lag.
            float mass = clamp(p.size / max(mid, 1e-4), 0.4, 2.5);
            if (!drip) {
                p.vel = (p.vel - inherited) / sqrt(mass) + inherited * (0.7 + 0.6 * fract(r2 * 5.3));
            }
            p.lifeFactor = 0.6 + 0.8 * fract(r1 * 7.31 + r4);
            p.pieceSeed = r1 * 97.0;
            p.spawned = 1.0;
            break;
        }
    }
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
    Piece p = Piece(st0.xy, st0.zw, st1.r, st1.g, st1.b, st1.a, st2.r, st2.g, 0.0,
                    st2.a > 0.1 ? st2.a : 1.0, st3.r, st3.g, st3.b, st3.a);
    float mid = (mSizeMin + mSizeMax) * 0.5;

    if (p.life > 0.0) {
        float k = fly(p, fi, s, mid);
        collideWithBody(p);
        collideWithFrame(p);
        tumbleAndAge(p, k);
    } else {
        bear(p, fi, s, mid);
    }

    outState0 = vec4(p.pos, p.vel);
    outState1 = vec4(max(p.life, 0.0), p.grav, p.angle, p.spin);
    outState2 = vec4(p.size, p.pieceSeed, p.spawned, p.lifeFactor);
    outState3 = vec4(p.z, p.zv, p.tilt, p.tiltSpeed);
}
