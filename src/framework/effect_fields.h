// The fields every effect-side program reads (the main pass, and the pre and state passes,
// which see them under the same names), bound on their texture units with their uniforms.
#pragma once

#include "framework/frame_context.h"
#include "framework/pass.h"
#include "kit/shader.h"

namespace zul {

// Binds through `pass` the input, `maskField`, `motionField` (when it exists) and `physField`,
// and sets `inputTexture`, `maxUV`, `fieldTexel` and `beatClock`. The program is in use.
void BindEffectFields(PassScope& pass, const kit::Shader& program, const FrameInfo& frame,
                      const Fields& fields, float beatClock);

}  // namespace zul
