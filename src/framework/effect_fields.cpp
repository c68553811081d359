#include "framework/effect_fields.h"

#include "framework/texture_units.h"

namespace zul {

void BindEffectFields(const kit::Shader& program, const FrameInfo& f, const Fields& fields,
                      float beatClock) {
  BindUnit(kUnitInput, fields.input);
  program.SetInt("inputTexture", kUnitInput);
  program.Set("maxUV", f.maxU, f.maxV);
  BindUnit(kUnitMask, TextureOf(fields.mask));
  program.SetInt("maskField", kUnitMask);
  program.Set("fieldTexel", kFieldTexelX, fields.TexelY());
  program.Set("beatClock", beatClock);
  if (fields.motion != nullptr) {
    BindUnit(kUnitMotion, fields.motion->texture);
    program.SetInt("motionField", kUnitMotion);
  }
  BindUnit(kUnitPhysics, TextureOf(fields.physics));
  program.SetInt("physField", kUnitPhysics);
}

void UnbindEffectFields(const Fields& fields) {
  BindUnit(kUnitPhysics, 0);
  if (fields.motion != nullptr) BindUnit(kUnitMotion, 0);
  BindUnit(kUnitMask, 0);
  BindUnit(kUnitInput, 0);  // leaves unit 0 active
}

}  // namespace zul
