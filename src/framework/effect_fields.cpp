/*
 * Gives an effect-side program its input picture and the mask, motion and physics fields, each on
 * its own texture unit, along with the uniforms that go with them.
 */
#include "framework/effect_fields.h"

#include "framework/texture_units.h"

namespace zul {

void BindEffectFields(PassScope& pass, const kit::Shader& program, const FrameInfo& f,
                      const Fields& fields, float beatClock) {
  pass.Bind(program, "inputTexture", kUnitInput, fields.input, f.inputSampler);
  program.Set("maxUV", f.maxU, f.maxV);
  pass.Bind(program, "maskField", kUnitMask, fields.mask);
  program.Set("fieldTexel", kFieldTexelX, fields.TexelY());
  program.Set("beatClock", beatClock);
  // Texture 0 means no motion field, so the bind is skipped.
  if (fields.motion != 0) pass.Bind(program, "motionField", kUnitMotion, fields.motion);
  pass.Bind(program, "physField", kUnitPhysics, fields.physics);
}

}  // namespace zul
