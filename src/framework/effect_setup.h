// Effect setup without GL: the common parameters an effect gets after its own, what the effect's
// setup switches on, and the handles through which the frame reads the parameters once per
// frame. The rules that decide the switches live here and nowhere else.
#pragma once

#include <cstdint>
#include <string>

#include "framework/shader_assembly.h"
#include "kit/params.h"

namespace zul {

// What the frame runs for an effect, fixed once its setup is done.
struct EffectFeatures {
  bool motion = false;           // motion program and field (BlobFX, or the framework reveal)
  bool frameworkReveal = false;  // the effect has no Motion_Sens: framework motion set and reveal
  bool genericInertia = false;   // the wrapper lags the whole picture (FX_GENERIC_INERTIA)
  bool studio3D = false;         // Studio_3D added, FX_MAKE_3D
  bool state = false;            // EnableState
  bool pre = false;              // EnablePre
  int historyCount = 0;          // EnableHistory, 0..4
};

// A parameter the frame reads: its index, or -1 when the effect has none of that name, in which
// case the frame uses `missing` (only ever for effect parameters the framework does not add).
struct ParamRef {
  int index = -1;
  float missing = 0.0f;
  float Read(const kit::ParamList& params) const {
    const kit::Param* p = index >= 0 ? params.At(static_cast<uint32_t>(index)) : nullptr;
    return p != nullptr ? p->value : missing;
  }
};
// The parameter of exactly this name, or `missing` when there is none.
ParamRef FindParam(const kit::ParamList& params, const char* name, float missing);

// The parameters the frame reads (the common set, and the effect's own Motion_Sens and
// Motion_Decay when it has them).
struct FrameworkParams {
  ParamRef motionMode, motion, motionSens, motionDecay, studio3D;
  ParamRef debris, collide, ground, material, edgeSmooth, inertia, scope, maskSource, lumaKey,
      renderScale;
  ParamRef delay;  // the effect's own `Delay` for the echo capture, when it has one
};

// Their values for one frame.
struct FrameControls {
  bool revealRequest = false;  // framework reveal, Motion_Mode "Motion" and Motion above 0.001
  float motionSens = 0.0f;
  float motionDecay = 0.0f;
  float studio3D = 0.0f;
  float debris = 0.0f;
  float collide = 0.0f;
  float ground = 0.0f;
  int material = 0;  // option index
  float edgeSmooth = 0.0f;
  float inertia = 0.0f;
  float scope = 0.0f;
  float maskMode = 0.0f;  // Mask_Source, or 2 for Scope "Full Frame"
  float lumaKey = 0.0f;
  int renderScale = 0;  // option index
  bool hasDelay = false;
  float delay = 0.0f;
};
FrameControls ReadControls(const kit::ParamList& params, const FrameworkParams& handles,
                           const EffectFeatures& features);

// Setup's arguments and the switches the effect's constructor set before it.
struct SetupRequest {
  int studio3D = 0;
  int preferredMaterial = 0;
  int maskingPreset = 0;
  bool motionSwitch = false;  // set by BlobFX
  bool state = false;
  bool pre = false;
  int historyCount = 0;
};

struct EffectSetupResult {
  EffectFeatures features;
  FrameworkParams params;
  int preferredMaterial = 0;  // 0..9
};

// The assembly switches the features set: the complete texts (main, and the pre and state
// variants when on). A main variant starts from these and switches steps off.
AssemblySwitches AssemblySwitchesFor(const EffectFeatures& features);

// Adds the common parameters after the effect's own, gives every parameter its display name and
// decides the features from the effect's parameters and source.
EffectSetupResult SetUpEffectParams(kit::ParamList& params, const std::string& effectSource,
                                    const SetupRequest& request);

}  // namespace zul
