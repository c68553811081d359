/*
 * Appends the shared parameters to an effect's own list, derives the feature switches from that
 * list and the effect's source, and turns the parameters into plain values for each frame. Setup
 * has to run after the effect has added its own parameters, because its searches see only what the
 * list holds by then. It returns handles that store indices, so ReadControls needs no search by
 * name. The same features choose the assembly switches, which keeps the shader text in step with
 * the parameters on offer.
 */
#include "framework/effect_setup.h"

#include <algorithm>
#include <vector>

#include "framework/debris/materials.h"
#include "framework/frame_math.h"
#include "framework/shader_assembly.h"

namespace zul {

namespace {

ParamRef Added(uint32_t index) { return ParamRef{static_cast<int>(index), 0.0f}; }

}  // namespace

// A failed search leaves a negative index, which ParamRef::Read answers with `missing`.
ParamRef FindParam(const kit::ParamList& params, const char* name, float missing) {
  return ParamRef{params.Find(name), missing};
}

// Run this once per list: a second run would find the Motion_Sens added by the first and take it
// for the effect's own.
EffectSetupResult SetUpEffectParams(kit::ParamList& params, const std::string& effectSource,
                                    const SetupRequest& request) {
  EffectSetupResult out;
  EffectFeatures& f = out.features;
  FrameworkParams& p = out.params;
  // Out-of-range requests are pulled in, so 12 is stored as 9 and -1 as 0. This does not touch the
  // Material option, which starts at "None".
  out.preferredMaterial = std::clamp(request.preferredMaterial, 0, 9);

  // An effect with a Motion_Sens of its own drives motion itself: the framework adds neither its
  // motion parameters nor the reveal, and the motion pass reads the effect's own values.
  f.frameworkReveal = params.Find("Motion_Sens") < 0;
  f.motion = request.motionSwitch || f.frameworkReveal;
  // The search for Motion_Sens has to come before these additions, or it would always succeed.
  if (f.frameworkReveal) {
    params.BeginGroup("Motion");
    p.motionMode = Added(params.AddOption("Motion_Mode", {"No Motion", "Motion"}, 0));
    p.motion = Added(params.AddRange("Motion", 1.0f, 0.0f, 1.0f));
    p.motionSens = Added(params.AddRange("Motion_Sens", 0.6f, 0.0f, 1.0f));
    p.motionDecay = Added(params.AddRange("Motion_Decay", 0.92f, 0.0f, 0.99f));
  } else {
    // Motion_Sens is known to exist in this branch, so only the 0.9 for a missing Motion_Decay can
    // come into use.
    p.motionSens = FindParam(params, "Motion_Sens", 0.5f);
    p.motionDecay = FindParam(params, "Motion_Decay", 0.9f);
  }
  // An effect whose source names the body's velocity or its lag handles the lag itself.
  f.genericInertia = UsesGenericInertia(effectSource);
  f.studio3D = request.studio3D != 0;
  f.state = request.state;
  f.pre = request.pre;
  f.historyCount = std::clamp(request.historyCount, 0, 4);
  p.delay = FindParam(params, "Delay", 0.0f);

  // Under headings a performer reads at a glance: the look of the picture, the debris layer, the
  // person and how the effect follows them, the output.
  params.BeginGroup("Look");
  // When this is off the handle keeps index -1 and reads as 0.
  if (f.studio3D) p.studio3D = Added(params.AddRange("Studio_3D", 0.0f, 0.0f, 1.0f));
  params.BeginGroup("Debris");
  p.debris = Added(params.AddRange("Debris", 0.35f, 0.0f, 1.0f));
  p.collide = Added(params.AddRange("Collide", 1.0f, 0.0f, 1.0f));
  p.ground = Added(params.AddRange("Ground", 1.0f, 0.0f, 1.0f));
  // Two entries precede the named materials, so the first name in the table is option 2.
  std::vector<std::string> materials = {"None", "Auto"};
  materials.insert(materials.end(), kDebrisMaterialNames,
                   kDebrisMaterialNames + kDebrisMaterialCount);
  p.material = Added(params.AddOption("Material", materials, 0));
  params.BeginGroup("Body");
  p.edgeSmooth = Added(params.AddRange("Edge_Smooth", 0.8f, 0.0f, 1.0f));
  p.inertia = Added(params.AddRange("Inertia", 1.0f, 0.0f, 2.0f));
  const int preset = request.maskingPreset;
  // Preset 2 starts at "Full Frame" and preset 1 at "Luma Key"; other values, such as 7, give
  // "Person" with "Alpha".
  p.scope = Added(params.AddOption("Scope", {"Full Frame", "Person"}, preset == 2 ? 0u : 1u));
  p.maskSource = Added(
      params.AddOption("Mask_Source", {"Alpha (ZulAlpha)", "Luma Key"}, preset == 1 ? 1u : 0u));
  p.lumaKey = Added(params.AddRange("Luma_Key", 0.12f, 0.0f, 1.0f));
  params.BeginGroup("Output");
  p.renderScale = Added(params.AddOption("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0));

  // Runs last so that the effect's own parameters are covered too. Only the display name changes,
  // since searches rely on the underscores in `name`.
  for (kit::Param& param : params.All()) {
    param.displayName = param.name;
    std::replace(param.displayName.begin(), param.displayName.end(), '_', ' ');
  }
  return out;
}

FrameControls ReadControls(const kit::ParamList& params, const FrameworkParams& h,
                           const EffectFeatures& features) {
  FrameControls c;
  c.revealRequest = features.frameworkReveal && h.motionMode.Read(params) > 0.5f &&
                    h.motion.Read(params) > 0.001f;
  c.motionSens = h.motionSens.Read(params);
  c.motionDecay = h.motionDecay.Read(params);
  c.studio3D = h.studio3D.Read(params);
  c.debris = h.debris.Read(params);
  c.collide = h.collide.Read(params);
  c.ground = h.ground.Read(params);
  c.material = OptionIndex(h.material.Read(params));
  c.edgeSmooth = h.edgeSmooth.Read(params);
  c.inertia = h.inertia.Read(params);
  c.scope = h.scope.Read(params);
  // Scope is tested first: at 0 the mode is 2 whatever Mask_Source holds, otherwise it is
  // Mask_Source's 0 or 1.
  c.maskMode = c.scope < 0.5f ? 2.0f : h.maskSource.Read(params);
  c.lumaKey = h.lumaKey.Read(params);
  c.renderScale = OptionIndex(h.renderScale.Read(params));
  c.hasDelay = h.delay.index >= 0;
  c.delay = h.delay.Read(params);
  return c;
}

AssemblySwitches AssemblySwitchesFor(const EffectFeatures& features) {
  AssemblySwitches sw;
  sw.genericInertia = features.genericInertia;
  sw.make3D = features.studio3D;
  sw.motionReveal = features.frameworkReveal;
  sw.pre = features.pre;
  sw.state = features.state;
  return sw;
}

}  // namespace zul
