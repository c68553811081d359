#include "framework/main_stage.h"

#include "framework/effect_fields.h"
#include "framework/shader_assembly.h"
#include "framework/texture_units.h"

namespace zul {

void MainStage::Configure(const std::string& effectSource, const std::string& header,
                          const EffectFeatures& features, const kit::ParamList& params,
                          const std::vector<std::string>& zeroParams) {
  effectSource_ = effectSource;
  header_ = header;
  features_ = features;
  params_ = &params;
  zeroNames_.clear();
  zeroRefs_.clear();
  for (const std::string& name : zeroParams) {
    if (static_cast<int>(zeroNames_.size()) == kMaxZeroParams) break;
    zeroNames_.push_back(name);
    zeroRefs_.push_back(FindParam(params, name.c_str(), 1.0f));  // missing: never folded
  }
}

const kit::Shader& MainStage::Program(const FrameInfo& f, const kit::Shader& complete,
                                      const std::function<void(const kit::Shader&)>& kitUniforms) {
  if (!variantsOn_ || effectSource_.empty() || params_ == nullptr) return complete;
  const bool make3D = features_.studio3D && f.controls.studio3D > 0.001f;
  int inertiaPath = 0;
  if (features_.genericInertia && f.controls.inertia > 0.0f) {
    inertiaPath = f.largeOutputInertia ? 2 : 1;
  }
  int zeroMask = 0;
  for (size_t i = 0; i < zeroRefs_.size(); ++i) {
    if (zeroRefs_[i].Read(*params_) == 0.0f) zeroMask |= 1 << i;
  }
  const int key = ((make3D ? 1 : 0) * 3 + inertiaPath) * (1 << kMaxZeroParams) + zeroMask;
  zul::Program& variant = variants_[key];
  if (variant.NotBuilt()) {
    AssemblySwitches sw;
    sw.genericInertia = features_.genericInertia;
    sw.make3D = make3D;
    sw.motionReveal = features_.frameworkReveal;
    sw.inertiaPath = inertiaPath;
    for (size_t i = 0; i < zeroNames_.size(); ++i) {
      if ((zeroMask & (1 << i)) != 0) sw.zeroParams.push_back(zeroNames_[i]);
    }
    // A variant that fails stays failed; the complete program draws the same picture.
    variant.Build(kit::kEffectVertexShader, header_ + AssembleEffect(effectSource_, sw).main);
  }
  if (!variant.Ready()) return complete;
  variant.Get().Use();
  kitUniforms(variant.Get());
  return variant.Get();
}

const kit::Shader& MainStage::Begin(const FrameInfo& f, const Fields& fields,
                                    const RenderTarget* target, float beatClock,
                                    const MemoriesStage& memories, const kit::Shader& complete,
                                    const std::function<void(const kit::Shader&)>& kitUniforms) {
  const kit::Shader& main = Program(f, complete, kitUniforms);
  main.Use();
  BindEffectFields(main, f, fields, beatClock);
  if (target != nullptr) {
    main.Set("resolution", static_cast<float>(target->width), static_cast<float>(target->height));
  }
  if (features_.genericInertia) {
    if (f.largeOutputInertia) {
      BindUnit(kUnitInertia, fields.inertia);
      main.SetInt("inertiaField", kUnitInertia);
    }
    BindUnit(kUnitInertiaDisp, TextureOf(fields.displacement));
    main.SetInt("inertiaDisp", kUnitInertiaDisp);
    main.Set("fxInertiaPre", f.largeOutputInertia ? 1.0f : 0.0f);
    const bool still = fields.inertiaStill != 0;
    main.Set("fxInertiaStillOn", still ? 1.0f : 0.0f);
    if (still) {
      BindUnit(kUnitInertiaStill, fields.inertiaStill);
      main.SetInt("fxInertiaStill", kUnitInertiaStill);
      main.Set("fxInertiaStillScale", fields.stillBlocksPerU, fields.stillBlocksPerV);
    }
  }
  if (fields.reveal != 0) {
    BindUnit(kUnitReveal, fields.reveal);
    main.SetInt("revealField", kUnitReveal);
  }
  memories.BindForMain(main, f.hostTime);
  glActiveTexture(GL_TEXTURE0);
  return main;
}

void MainStage::End(const FrameInfo& f, const Fields& fields, const MemoriesStage& memories) {
  memories.UnbindAfterMain();
  if (fields.reveal != 0) BindUnit(kUnitReveal, 0);
  if (features_.genericInertia) {
    BindUnit(kUnitInertiaDisp, 0);
    if (f.largeOutputInertia) BindUnit(kUnitInertia, 0);
    if (fields.inertiaStill != 0) BindUnit(kUnitInertiaStill, 0);
  }
  UnbindEffectFields(fields);
  glUseProgram(0);
}

void MainStage::Release() {
  for (zul::Program& v : variants_) v.Release();
}

}  // namespace zul
