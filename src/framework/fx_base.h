// FXBase: the base class of every effect. It adds to the kit's effect the common parameters, the
// assembly of the effect's GLSL into programs, the framework's field passes and the per-frame
// pipeline that runs them (pipeline.cpp), and the GL set-up and release around them.
//
// An effect derives from FXBase (or BlobFX), adds its own parameters in its constructor and ends
// the constructor with SetupEffect(source, studio3D, preferredMaterial, maskingPreset).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/perf_log.h"
#include "framework/debris/debris_layer.h"
#include "framework/fields/quiet_blocks.h"
#include "framework/frame_math.h"
#include "framework/memory_sizes.h"
#include "framework/render_target.h"
#include "framework/shared_targets.h"
#include "kit/plugin.h"

namespace zul {

class FXBase : public kit::Effect {
 public:
  FXBase();
  ~FXBase() override;

  // Current value of the first parameter of exactly this name (an option's index), or the
  // fallback when the instance has no such parameter.
  float ParamByName(const char* name, float fallback) const { return ParamValueOr(name, fallback); }

  // What the last frame decided, for tests and tools: which optional passes ran, at which
  // sizes, and the clocks it used.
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
  const FrameReport& LastFrame() const { return report_; }

  // Setup results, for the pipeline and for tests.
  int PreferredMaterial() const { return preferredMaterial_; }
  bool MotionSwitch() const { return motionSwitch_; }
  bool FrameworkReveal() const { return frameworkReveal_; }
  bool GenericInertia() const { return genericInertia_; }
  bool StateSwitch() const { return stateSwitch_; }
  bool PreSwitch() const { return preSwitch_; }
  int HistoryCount() const { return historyCount_; }
  const std::string& PreSource() const { return preSource_; }
  const std::string& StateSource() const { return stateSource_; }
  const DebrisLayer& Debris() const { return debris_; }

  // Main-pass variants: while a step of the main program is switched off (Studio_3D at rest,
  // no inertia, a parameter named with FoldAtZero at 0) or fixed for the frame (the inertia
  // path), the frame draws a program built without the other branch: the same picture, but a
  // driver may run branches that no pixel takes (llvmpipe does). Off: every frame draws the
  // complete main program, for comparing the two.
  void UseMainVariants(bool on) { mainVariantsOn_ = on; }

  // Outputs of more render-scaled pixels than this sample the low-passed inertia field (one tap
  // per pixel) instead of averaging nine taps per pixel. For tests and tools: the product keeps
  // kInertiaLowPassAbove.
  static constexpr int64_t kInertiaLowPassAbove = 4000000;
  void SetInertiaLowPassAbove(int64_t pixels) { inertiaLowPassAbove_ = pixels; }

 protected:
  // Effect construction protocol: switches first, then the effect's parameters, then setup.
  void EnableHistory(int count, float captureInterval = 0.1f, float scale = 0.5f);
  void EnableState(float scale = 1.0f, int iterations = 1);
  void EnablePre(float scale = 0.5f, double pixelBudget = 1036800.0, int fixedWidth = 0,
                 int fixedHeight = 0);
  void SetupEffect(const std::string& fragmentSource, int studio3D, int preferredMaterial,
                   int maskingPreset);
  // Names an effect parameter whose value 0 the main variants fold in as the constant 0.0
  // while the parameter is exactly 0 (at most kMaxZeroParams; further names are ignored).
  void FoldAtZero(const char* paramName);

  // Kit hooks.
  ff::Result OnGLInit() override;
  void AdvanceClock(int64_t nowNs) override;
  ff::Result Render(const ff::ProcessOpenGL& frame) override;
  void Clean() override;

  // FXBase's own hooks, in slot order; empty by default.
  virtual void OnEffectUniforms(const kit::Shader& /*mainProgram*/) {}
  virtual void OnAfterDraw() {}
  virtual void OnAfterFields() {}
  virtual void OnBrandUniforms(GLuint /*mainProgram*/) {}
  virtual void OnBrandAfterDraw() {}

  // What the after-fields hook may read: the field size and the newest fields.
  Size FieldSize() const { return fieldSize_; }
  const RenderTarget& NewestSmoothedField() const { return smoothedField_.Newest(); }
  const RenderTarget& NewestMotionField() const { return motionField_.Newest(); }

  // The debris layer, for a test effect that hands it other program texts.
  DebrisLayer& MutableDebris() { return debris_; }

  // Set by the BlobFX constructor.
  bool motionSwitch_ = false;

  // Fragment texts of the framework programs. Fixed in the product; a test effect may replace
  // one to see how the instance copes with a driver that rejects it.
  struct ProgramTexts {
    const char* mask;
    const char* blur;
    const char* stab;
    const char* smooth;
    const char* motion;
    const char* reveal;
    const char* physics;
    const char* physicsFlow;  // the physics pre-pass
    const char* signalCopy;   // the field's soft mask and luma into a two-channel target
    const char* inertia;
    const char* copy;
    const char* blit;
  };
  ProgramTexts programTexts_;

 private:
  // Frame stages (pipeline.cpp).
  bool EnsureFields(int fieldHeight);
  void StabAndReveal(GLuint& currentInput, uint32_t hwWidth, uint32_t hwHeight, float scale,
                     Size scaled, bool revealRequest, float edgeFactor);
  void PhysicsPasses(float texelY, float inertia);
  void FieldPasses(GLuint currentInput, float maxU, float maxV, float edgeSmooth, float edgeFactor,
                   bool largeOutputInertia, const GLint hostViewport[4]);
  bool CompileLazily(kit::Shader& program, bool& latch, const char* fragmentText);
  // The main program for this frame (used, with the kit's uniforms sent): the variant for the
  // current switches, compiled on first need, or the complete program.
  const kit::Shader& MainProgram(bool largeOutputInertia);

  // Optional memories (memories.cpp). Each leaves the viewport at its last target; the frame
  // sets the host viewport again after each.
  struct MemoryFrame {
    GLuint input = 0;  // current input texture of the frame
    float maxU = 1.0f, maxV = 1.0f;
    Size host;  // host viewport size
    float renderScale = 1.0f;
    Size scaled;             // render-scaled frame size
    float beatClock = 0.0f;  // bars completed before this frame's update, plus the phase
  };
  void CaptureEcho(const MemoryFrame& f);
  void RunPrePass(const MemoryFrame& f);
  void RunStatePasses(const MemoryFrame& f);
  // The fields every effect-side pass reads, on their units, with their uniforms.
  void BindFieldsForEffectPass(const kit::Shader& program, const MemoryFrame& f) const;
  void UnbindFieldsForEffectPass() const;
  // Main-pass bindings of the memories that exist, and their release after the draw.
  void BindMemoriesForMain(const kit::Shader& main) const;
  void UnbindMemoriesAfterMain() const;

  // Setup results and switches.
  int preferredMaterial_ = 0;
  bool brandFlag_ = false;  // nothing sets it: FX_BRAND is 0 and the brand hooks never run
  bool stateSwitch_ = false;
  bool preSwitch_ = false;
  int historyCount_ = 0;
  bool frameworkReveal_ = false;
  bool genericInertia_ = false;
  std::string preSource_;
  std::string stateSource_;
  // What the main variants are assembled from.
  std::string effectSource_;
  bool studio3D_ = false;
  static constexpr int kMaxZeroParams = 2;
  std::vector<std::string> zeroParams_;
  bool mainVariantsOn_ = true;
  int64_t inertiaLowPassAbove_ = kInertiaLowPassAbove;

  // History, state and pre settings.
  float captureInterval_ = 0.1f;
  float historyScale_ = 0.5f;
  float stateScale_ = 1.0f;
  int stateIterations_ = 1;
  float preScale_ = 0.5f;
  double prePixelBudget_ = 1036800.0;
  int fixedPreWidth_ = 0;
  int fixedPreHeight_ = 0;

  // Framework programs.
  kit::Shader maskProgram_, blurProgram_, stabProgram_, smoothProgram_, motionProgram_,
      revealProgram_, physicsProgram_, inertiaProgram_, copyProgram_, preProgram_, stateProgram_,
      blitProgram_;
  // The physics pre-pass, and the physics program that reads it (physicsProgram_ differences
  // the signal itself and runs within three texels of the border). Off: it cuts the physics
  // cost by about 60 %, but over the demo scene it moves a few pixels by up to 7 levels of 255
  // (the flow of weakly structured windows follows rounding), more than a change for speed
  // may. With it off the programs are not compiled and the literal window runs everywhere.
  static constexpr bool kFlowPrePass = false;
  kit::Shader physicsFlowProgram_, physicsInnerProgram_;
  // Copies the soft mask and luma of the newest smoothed field into signalCopy_ and, beside
  // the previous signal, into signalPair_ before the physics pass (see physics.frag,
  // FX_RG_COPIES).
  kit::Shader signalCopyProgram_;
  // Main variants by studio 3D (2) × inertia path (3: none, taps, field) × zero mask (4).
  static constexpr int kMainVariants = 2 * 3 * (1 << kMaxZeroParams);
  kit::Shader mainVariants_[kMainVariants];
  bool mainVariantLatch_[kMainVariants] = {};

  // Render targets.
  RenderTarget maskRaw_;     // unsmoothed mask field
  RenderTarget blurScratch_;
  PingPong smoothedField_;   // maskField
  PingPong stabInput_;       // stabilised input
  PingPong motionField_;     // motionField
  PingPong revealField_;     // revealField
  PingPong physField_;       // physField; shares its index with physVField_ and signalField_
  PingPong physVField_;      // spring velocity
  // Copies that the physics and main passes read instead of the four-channel fields, for
  // cheaper texture reads of the same values (RG16F unless said): this frame's field soft mask
  // and luma (signalCopy_), the same beside the previous signal (signalPair_, RGBA16F), both
  // written in one pass (copyOut_); the field signal as the physics pass wrote it
  // (signalField_, physVField_'s ba) and the spring displacement (dispField_, physField_'s
  // newest ba).
  RenderTarget signalCopy_;
  RenderTarget signalPair_;
  MultiTarget copyOut_;
  PingPong signalField_;
  RenderTarget dispField_;
  // Spring-velocity, physics and signal member k and the displacement, written in one pass.
  MultiTarget physicsOut_[2];
  RenderTarget flowField_;   // physics pre-pass: signal, gradients, temporal derivative
  RenderTarget inertiaField_;
  QuietBlocks inertiaStill_;  // where the nine inertia taps may be skipped
  QuietBlocks physicsQuiet_;  // where the physics flow window reads only zeros
  QuietBlocks blurQuiet_;     // where the mask blurs read only zeros
  RenderTarget echo_[4];     // echoTex0..3, written round-robin
  RenderTarget preTarget_;   // preTex
  PingPong state_;           // stateTex
  SharedTargetHandle blitTarget_;
  DebrisLayer debris_;
  Size blitSize_;

  // Frame bookkeeping.
  Size fieldSize_;
  float frameStep_ = 1.0f / 60.0f;
  double lastPhysicsTime_ = -1.0;
  BarCounter bars_;
  bool stabActive_ = false;
  bool revealActive_ = false;
  WarmUp stabWarm_, smoothWarm_, motionWarm_, revealWarm_, physWarm_;
  Size stabSize_;
  Size historySize_;
  int echoWrite_ = 0;
  double echoTime_[4] = {0.0, 0.0, 0.0, 0.0};  // capture time of each slot
  double lastCaptureTime_ = -1.0;
  Size preSize_;
  Size stateSize_;
  double lastStateTime_ = -1.0;
  float stateDt_ = 1.0f / 60.0f;
  bool blitLatch_ = false;
  bool revealLatch_ = false;

  diag::PerfLog perfLog_;
  FrameReport report_;
};

}  // namespace zul
