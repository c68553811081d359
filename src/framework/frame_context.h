// What the stages of a frame share: the frame's fixed facts (sizes, the input's mapping, the
// controls read once), the newest fields as each stage hands them on, and what the frame decided
// for tests and tools.
#pragma once

#include <cstdint>

#include "framework/effect_setup.h"
#include "framework/frame_math.h"
#include "framework/render_target.h"
#include "platform/gl.h"

namespace zul {

// The newest fields of the frame, as textures. A stage fills in what it made; 0 where a field
// does not exist or its stage did not run.
struct Fields {
  Size size;                // 480 × field height: mask, motion, physics and displacement
  GLuint input = 0;         // the host input, or the stabilised input
  GLuint mask = 0;          // maskField: newest smoothed field
  GLuint motion = 0;        // motionField (motion switch on)
  GLuint physics = 0;       // physField
  GLuint displacement = 0;  // spring displacement (RG16F), the taps' input
  GLuint reveal = 0;        // revealField: newest reveal member, once it exists
  GLuint inertia = 0;       // the low-passed inertia field (generic inertia)
  GLuint inertiaStill = 0;  // still blocks of the nine taps, when made
  float stillBlocksPerU = 0.0f;
  float stillBlocksPerV = 0.0f;
  GLuint studioQuiet = 0;   // quiet blocks of the mask field for studio 3D, when made
  float studioBlocksPerU = 0.0f;
  float studioBlocksPerV = 0.0f;
  float TexelY() const { return 1.0f / static_cast<float>(size.height); }
};

// The frame's fixed facts, worked out before the first stage.
struct FrameInfo {
  GLint host[4] = {0, 0, 0, 0};  // the host viewport
  uint32_t hwWidth = 0;          // the input texture's size
  uint32_t hwHeight = 0;
  float maxU = 1.0f;  // the part of the input texture that holds the picture
  float maxV = 1.0f;
  GLuint inputSampler = 0;  // the sampler object the input is read through (0: the texture's own)
  float renderScale = 1.0f;
  Size scaled;                      // render-scaled frame size
  bool largeOutputInertia = false;  // generic inertia through the low-passed field
  float frameStep = 1.0f / 60.0f;   // the previous frame's until the physics stage updates it
  float edgeFactor = 0.0f;          // edge smoothing's share of the old value, this frame
  double hostTime = 0.0;        // seconds; 0 while not known
  bool hostTimeKnown = false;   // a time has come and its unit is known
  FrameControls controls;
  Size Host() const { return Size{host[2], host[3]}; }
};

// What the last frame decided: which optional passes ran, at which sizes, and the clocks it
// used. For tests and tools.
struct FrameReport {
  bool stabRan = false;
  bool revealRan = false;
  float stabWarm = 0.0f;  // `warm` of the stab pass, when it ran
  Size stabSize;
  Size fieldSize;
  Size mainTargetSize;  // what the main pass drew into
  bool mainToBlit = false;
  bool debrisRan = false;  // the main pass drew into the debris intermediate
  float renderScale = 1.0f;
  float frameStep = 0.0f;
  float beatClock = 0.0f;
  float maskMode = 0.0f;
  bool inertiaLowPassRan = false;
  bool inertiaStillRan = false;  // the still blocks for the nine taps were made
  bool physicsQuietRan = false;  // the quiet blocks for the physics flow window were made
  bool studioQuietRan = false;   // the quiet blocks for studio 3D were made
  bool studioTilesDrawn = false; // the main pass drew them without the step's taps
  bool mainBuiltNow = false;     // the main pass had to build its program on this frame
  bool debrisBuiltNow = false;   // the debris layer had to build a program on this frame
  bool aheadDone = false;        // every program a control can reach is built (and has drawn)
  // Memories: recorded sizes (0 × 0 when off or not made) and what ran.
  Size historySize;
  bool echoCaptured = false;
  bool echoRefilled = false;  // every slot got this frame
  Size preSize;
  bool preRan = false;
  Size stateSize;
  bool stateReset = false;  // cleared, `stateDt` 1/60
  int statePasses = 0;
};

}  // namespace zul
