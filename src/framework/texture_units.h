// Texture units on which the frame hands the fields and memories to the effect's programs (the
// main pass, and the pre and state passes, which see them under the same names).
#pragma once

#include "kit/gl_state.h"
#include "platform/gl.h"

namespace zul {

enum EffectUnit : GLuint {
  kUnitInput = 0,
  kUnitMask = 1,
  kUnitStudioQuiet = 2,  // quiet blocks of the mask field for studio 3D
  kUnitMotion = 3,
  kUnitPre = 4,
  kUnitPhysics = 5,
  kUnitReveal = 6,
  kUnitState = 8,
  kUnitEchoFirst = 9,  // echoTex0..echoTex3 on 9..12
  kUnitInertiaStill = 13,
  kUnitInertiaDisp = 14,  // the spring displacement for the nine inertia taps
  kUnitInertia = 15,
};
// The frame's draw-state guard clears the host's sampler objects on these units.
static_assert(kUnitInertia < kit::kGuardedUnits, "a unit past those the draw-state guard covers");

}  // namespace zul
