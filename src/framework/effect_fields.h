// The fields every effect-side program reads (the main pass, and the pre and state passes,
// which see them under the same names), bound on their texture units with their uniforms.
#pragma once

#include "framework/frame_context.h"
#include "kit/shader.h"

namespace zul {

// Binds the input, `maskField`, `motionField` (when it exists) and `physField`, and sets
// `inputTexture`, `maxUV`, `fieldTexel` and `beatClock`. The program is in use.
void BindEffectFields(const kit::Shader& program, const FrameInfo& frame, const Fields& fields,
                      float beatClock);
// Unbinds what BindEffectFields bound, leaving unit 0 active.
void UnbindEffectFields(const Fields& fields);

}  // namespace zul
