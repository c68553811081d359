// Writes complete fragment program texts, as the kit would compile them, into a folder so that
// an offline GLSL compiler can check them: the ripple's main program, and the main, pre and
// state programs of a small probe effect that switches on every wrapper step the ripple leaves off.
//   zul_dump_programs <output folder>
// Prints the written file names, one per line.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "framework/shader_assembly.h"
#include "zul_glsl.h"

namespace {

// The kit's header and one uniform per parameter, in parameter order.
std::string KitPrefix(const std::vector<const char*>& params) {
  std::string text =
      "#version 410 core\n"
      "out vec4 fragColor;\n"
      "uniform vec2 resolution;\n"
      "uniform float time;\n"
      "uniform float deltaTime;\n"
      "uniform int frame;\n"
      "uniform float bpm;\n"
      "uniform float phase;\n"
      "in vec2 i_uv;\n"
      "uniform sampler2D inputTexture;\n";
  for (const char* name : params) {
    text += "uniform float ";
    text += name;
    text += ";\n";
  }
  return text;
}

const std::vector<const char*> kRippleParams = {
    "Blob_Source", "Threshold",   "Max_Blobs", "Blob_Smooth",  "Speed",       "Rings",
    "Radius",      "Hue",         "Rainbow",   "Distort",      "Dim",         "Motion_Sens",
    "Motion_Decay", "Volume_3D",  "Mix",       "Studio_3D",    "Debris",      "Collide",
    "Ground",      "Material",    "Edge_Smooth", "Inertia",    "Scope",       "Mask_Source",
    "Luma_Key",    "Render_Scale"};

// An effect without parameters of its own and without studio 3D: the framework adds its
// motion parameters and the reveal.
const std::vector<const char*> kProbeParams = {
    "Motion_Mode", "Motion",      "Motion_Sens", "Motion_Decay", "Debris",      "Collide",
    "Ground",      "Material",    "Edge_Smooth", "Inertia",      "Scope",       "Mask_Source",
    "Luma_Key",    "Render_Scale"};

const char kProbeSource[] = R"(
vec4 fxPre(vec2 uv) { return vec4(fbm2(uv * 4.0), fbm3(vec3(uv * 3.0, time)), hash22(uv)); }
vec4 fxState(vec2 uv)
{
    vec4 keep = mix(stateAt(uv), stateCell(uv), 0.5) * exp(-stateDt);
    return max(keep, preCell(uv) * 0.1 + echoAt(1, uv) * 0.05);
}
void main()
{
    vec2 uv = i_uv / maxUV;
    vec4 c = over(preAt(uv), srcPM(uv));
    float m = maskAt(uv);
    fragColor = safePM(vec4(c.rgb * m, c.a * m));
}
)";

bool Write(const std::string& folder, const std::string& name, const std::string& text) {
  const std::string path = folder + "/" + name;
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];

  zul::AssemblySwitches ripple;
  ripple.genericInertia = zul::UsesGenericInertia(zul::glsl::ripple_frag);
  ripple.make3D = true;
  const zul::AssembledSources r = zul::AssembleEffect(zul::glsl::ripple_frag, ripple);

  zul::AssemblySwitches probe;
  probe.genericInertia = zul::UsesGenericInertia(kProbeSource);
  probe.motionReveal = true;
  probe.pre = true;
  probe.state = true;
  const zul::AssembledSources p = zul::AssembleEffect(kProbeSource, probe);

  const std::string ripplePrefix = KitPrefix(kRippleParams);
  const std::string probePrefix = KitPrefix(kProbeParams);
  bool ok = Write(folder, "ripple_main.frag", ripplePrefix + r.main);
  ok = Write(folder, "probe_main.frag", probePrefix + p.main) && ok;
  ok = Write(folder, "probe_pre.frag", probePrefix + p.pre) && ok;
  ok = Write(folder, "probe_state.frag", probePrefix + p.state) && ok;
  return ok ? 0 : 1;
}
