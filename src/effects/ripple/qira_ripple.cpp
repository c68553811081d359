/*
 * Sets up a blob-driven ripple effect at construction, then turns the blob boxes and the current
 * Radius into bit masks telling the shader which blobs to walk.
 */
#include "effects/ripple/qira_ripple.h"

#include "effects/ripple/blob_reach.h"
#include "zul_glsl.h"

namespace zul {

namespace {
constexpr int kStudio3D = 1;
constexpr int kPreferredMaterial = 3;  // "Water" when Material is "Auto"
constexpr int kMaskingPreset = 0;      // Scope "Person", Mask_Source "Alpha (ZulAlpha)"
}  // namespace

QIRA_Ripple::QIRA_Ripple() {
  BeginParamGroup("Tracking");  // which areas make ripples
  AddOptionParam("Blob_Source", {"Motion", "Bright", "Person"}, 0);
  AddRangeParam("Threshold", 0.3f, 0.02f, 0.98f);
  AddRangeParam("Max_Blobs", 6.0f, 1.0f, 16.0f);
  AddRangeParam("Blob_Smooth", 0.6f, 0.0f, 1.0f);
  BeginParamGroup("Ripples");
  AddRangeParam("Speed", 1.0f, 0.0f, 4.0f);
  // Crests lie 2 pi / (18 Rings) picture heights apart: about 0.07 at 5, so some five fit in the
  // default Radius.
  AddRangeParam("Rings", 5.0f, 1.0f, 15.0f);
  radius_ = AddRangeParam("Radius", 0.35f, 0.05f, 1.0f);
  AddRangeParam("Hue", 0.5f, 0.0f, 1.0f);
  AddRangeParam("Rainbow", 0.6f, 0.0f, 1.0f);
  AddRangeParam("Distort", 0.5f, 0.0f, 1.0f);
  AddRangeParam("Dim", 0.2f, 0.0f, 1.0f);
  BeginParamGroup("Motion");
  AddRangeParam("Motion_Sens", 0.6f, 0.0f, 1.0f);
  AddRangeParam("Motion_Decay", 0.92f, 0.0f, 0.99f);
  BeginParamGroup("Look");
  AddRangeParam("Volume_3D", 0.0f, 0.0f, 1.0f);
  AddRangeParam("Mix", 1.0f, 0.0f, 1.0f);
  FoldAtZero("Volume_3D");  // at rest the relighting in finish is compiled out
  SetupEffect(glsl::ripple_frag, kStudio3D, kPreferredMaterial, kMaskingPreset);
}

QIRA_Ripple::~QIRA_Ripple() = default;

void QIRA_Ripple::OnBlobUniforms(const kit::Shader& mainProgram, const float box[16][4], int count,
                                 float aspect) {
  // Must use the Radius the shader draws with; a smaller one would cut rings off at cell borders.
  const BlobReach reach = ComputeBlobReach(box, count, Params().At(radius_)->value, aspect);
  // Counts uvec4 elements of four words each, and writes to the program in use, so mainProgram
  // must already be bound.
  glUniform4uiv(mainProgram.Uniform("blobReach"), kReachWords / 4, reach.data());
}

}  // namespace zul
