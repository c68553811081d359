// How a piece looks this frame, the same at every pixel it reaches: its age and end-of-life
// blend, its drawn size and one frame of motion blur, its flutter, its turn and tilt in 3D, how
// the key light meets it and how bright its twinkle is now. The render pass works it out per
// pixel in its plain form; the culled form reads it from the screen pass, which works it out
// once per piece.
const vec3 Lk = vec3(-0.4472, 0.6202, 0.6202);  // key light

uniform float ptime;     // the layer's clock, seconds
uniform float mTwinkle;  // twinkle depth

struct PieceLook {
    float life;
    float age;
    float endB;      // end-of-life blend, 0 .. 1
    float sz;        // drawn size
    float bl;        // motion blur, in sizes
    float flutterX;  // sideways offset of the drawn centre
    float ca;        // turn
    float sa;
    vec3 n;          // normal
    float dif;       // key light on the face
    float fore;      // foreshortening of the tilt
    float backside;  // dimmer when the back faces the camera
    float ph;        // the piece's phase
    float z;         // depth
    float nearFloor; // how much floor light reaches it
    float twinkle;   // what a glint's or a spark's twinkle leaves of its coverage now (else 1)
};

PieceLook pieceLook(PieceReach r, vec4 s0, vec4 s1, vec4 s2, vec4 s3, int shape)
{
    PieceLook k;
    k.life = s1.r;
    k.age = (1.0 - k.life) * mLife;
    k.ph = s2.g;
    k.endB = endBlend(k.life);
    k.sz = drawnSize(r.sz0, k.life);
    k.flutterX = r.flutterX;
    k.bl = blurLength(r.speed, k.sz);
    vec2 at = turnAndTilt(s1, s3, k.age, k.ph);
    float a = at.x;
    float tl = at.y;
    k.fore = foreshortening(tl, shape == 2);
    k.ca = cos(a);
    k.sa = sin(a);
    k.n = normalize(vec3(k.ca * sin(tl), k.sa * sin(tl), cos(tl)));
    k.dif = abs(dot(k.n, Lk));
    k.backside = cos(tl) < 0.0 ? 0.62 : 1.0;
    k.z = s3.r;
    k.nearFloor = exp(-max(s0.y - 0.03, 0.0) * 10.0);
    float ph = k.ph;
    float wave = shape == 5 ? 0.55 + 0.45 * sin(ptime * (14.0 + 10.0 * fract(ph)) + 5.0 * ph)
                            : 0.7 + 0.3 * sin(ptime * 30.0 + 7.0 * ph);
    k.twinkle = shape == 5 || shape == 6 ? mix(1.0, wave, mTwinkle) : 1.0;
    return k;
}
