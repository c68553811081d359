// Writes complete fragment program texts, as the kit would compile them, into a folder so that
// an offline GLSL compiler can check them: the ripple's main program and its main variants, the
// main, pre and state programs of a small probe effect that switches on every wrapper step the
// ripple leaves off, the framework's pass shaders, the debris programs and the network engine's
// passes.
//   zul_dump_programs <output folder>
// Prints the written file names, one per line.

#include <cstdio>
#include <fstream>
#include <string>

#include "effects/ripple/qira_ripple.h"
#include "framework/debris/debris_layer.h"
#include "framework/fx_base.h"
#include "kit/plugin.h"
#include "framework/shader_assembly.h"
#include "net/gpu_runner.h"
#include "net/models.h"
#include "zul_glsl.h"

namespace {

// An effect without parameters of its own and without studio 3D, with every memory switched
// on: the framework adds its motion parameters and the reveal, and the pre and state variants
// are built.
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

class Probe : public zul::FXBase {
 public:
  Probe() {
    EnableHistory(2);
    EnableState();
    EnablePre();
    SetupEffect(kProbeSource, 0, 0, 0);
  }
};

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

  // The texts exactly as the kit compiles them: its header and parameter lines, then the
  // assembled variant.
  const zul::QIRA_Ripple ripple;
  const Probe probe;
  const std::string ripplePrefix = kit::KitShaderHeader(ripple.Params());
  const std::string probePrefix = kit::KitShaderHeader(probe.Params());
  bool ok = Write(folder, "ripple_main.frag", ripplePrefix + ripple.FragmentCode());
  // The ripple's main variants: each inertia path, with and without studio 3D and Volume_3D.
  for (int path = 0; path < 3; ++path) {
    for (int bits = 0; bits < 4; ++bits) {
      zul::AssemblySwitches sw;
      sw.genericInertia = true;
      sw.make3D = (bits & 1) != 0;
      sw.inertiaPath = path;
      if ((bits & 2) != 0) sw.zeroParams = {"Volume_3D"};
      const std::string name = "ripple_variant_" + std::to_string(path) +
                               (sw.make3D ? "_3d" : "_flat") + ((bits & 2) ? "_vol0" : "") +
                               ".frag";
      const std::string text = zul::AssembleEffect(zul::glsl::ripple_frag, sw).main;
      ok = Write(folder, name, ripplePrefix + text) && ok;
    }
  }
  ok = Write(folder, "probe_main.frag", probePrefix + probe.FragmentCode()) && ok;
  ok = Write(folder, "probe_pre.frag", probePrefix + probe.PreSource()) && ok;
  ok = Write(folder, "probe_state.frag", probePrefix + probe.StateSource()) && ok;
  // The framework's own pass shaders are complete programs already.
  const struct {
    const char* name;
    const char* text;
  } passes[] = {
      {"pass_mask.frag", zul::glsl::mask_frag},       {"pass_blur.frag", zul::glsl::blur_frag},
      {"pass_stab.frag", zul::glsl::stab_frag},       {"pass_smooth.frag", zul::glsl::field_smooth_frag},
      {"pass_motion.frag", zul::glsl::motion_frag},   {"pass_reveal.frag", zul::glsl::reveal_frag},
      {"pass_physics.frag", zul::glsl::physics_frag}, {"pass_inertia.frag", zul::glsl::inertia_lowpass_frag},
      {"pass_signal_copy.frag", zul::glsl::signal_copy_frag},
      {"pass_quiet_blocks.frag", zul::glsl::quiet_blocks_frag},
      {"pass_quiet_spread.frag", zul::glsl::quiet_spread_frag},
      {"pass_copy.frag", zul::glsl::echo_copy_frag},       {"pass_blit.frag", zul::glsl::blit_frag},
  };
  for (const auto& pass : passes) ok = Write(folder, pass.name, pass.text) && ok;
  // The debris programs, with both forms of the render pass.
  const zul::DebrisProgramTexts debris = zul::DebrisPrograms();
  ok = Write(folder, "debris_sim.frag", debris.simulation) && ok;
  ok = Write(folder, "debris_atlas.frag", debris.atlas) && ok;
  ok = Write(folder, "debris_cull.frag", debris.cull) && ok;
  ok = Write(folder, "debris_cull.vert", debris.cullPieces) && ok;
  ok = Write(folder, "debris_screen.frag", debris.screen) && ok;
  ok = Write(folder, "debris_picture.frag", debris.picture) && ok;
  ok = Write(folder, "debris_tiles.vert", debris.tiles) && ok;
  const std::string reference = zul::DebrisPrograms(true).render;
  for (int shape = 0; shape < zul::kDebrisShapes; ++shape) {
    const std::string n = std::to_string(shape);
    ok = Write(folder, "debris_render_" + n + ".frag", zul::DebrisRenderText(debris.render, shape)) && ok;
    ok = Write(folder, "debris_render_reference_" + n + ".frag",
               zul::DebrisRenderText(reference, shape)) &&
         ok;
  }
  ok = Write(folder, "pass_stab_fetch.frag",
             zul::WithLineAfterVersion(zul::glsl::stab_frag, "#define FX_STAB_FETCH 1")) &&
       ok;
  const std::string physicsCopies =
      zul::WithLineAfterVersion(zul::glsl::physics_frag, "#define FX_RG_COPIES 1");
  ok = Write(folder, "pass_physics_rg_copies.frag", physicsCopies) && ok;
  // The network engine's passes, as both models use them.
  for (zul::net::ModelId id : {zul::net::ModelId::kGeneral, zul::net::ModelId::kLandscape}) {
    const std::vector<std::string> texts =
        zul::net::GraphProgramTexts(zul::net::ModelGraph(id));
    if (texts.empty()) ok = false;
    for (size_t i = 0; i < texts.size(); ++i) {
      const std::string name =
          std::string("net_") + zul::net::ModelName(id) + "_" + std::to_string(i) + ".frag";
      ok = Write(folder, name, texts[i]) && ok;
    }
  }
  ok = Write(folder, "quad.vert", kit::kQuadVertexShader) && ok;
  ok = Write(folder, "effect.vert", kit::kEffectVertexShader) && ok;
  return ok ? 0 : 1;
}
