// A test effect whose physics program the driver rejects: GL initialisation fails after the
// main program, the quad and the framework programs built before physics (mask, motion and
// memories) were made, so that a test can see all of them released.
#pragma once

#include "blobs/blob_fx.h"

namespace zultest {

class BrokenPhysics : public zul::BlobFX {
 public:
  BrokenPhysics() {
    // No Motion_Sens of its own: the framework's motion program is built too. Studio 3D adds
    // its parameter.
    SetupEffect("void main() { fragColor = srcPM(i_uv / maxUV); }\n", 1, 0, 0);
    programTexts_.physics = "#version 410 core\nthis is not glsl\n";
  }
};

}  // namespace zultest
