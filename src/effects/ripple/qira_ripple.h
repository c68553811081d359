// QIRA_Ripple: rainbow rings that travel outwards from every tracked blob, push the picture
// radially like waves on water and colour it by distance. A BlobFX effect: its parameters and
// one fragment source (ripple.frag); the framework does the rest.
#pragma once

#include "blobs/blob_fx.h"

namespace zul {

class QIRA_Ripple : public BlobFX {
 public:
  QIRA_Ripple();
  ~QIRA_Ripple() override;

 protected:
  // Which blobs' rings can reach each cell of the picture.
  void OnBlobUniforms(const kit::Shader& mainProgram, const float box[16][4], int count,
                      float aspect) override;

 private:
  uint32_t radius_ = 0;  // the `Radius` parameter
};

}  // namespace zul
