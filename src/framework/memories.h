// The optional memories an effect can ask for: echo frames (past input frames captured at an
// interval, echo_copy.frag), the pre pass (the smooth, expensive part of the effect drawn once,
// smaller) and the state passes (a memory the effect writes itself, one or more passes per
// frame). The pre and state programs are variants of the effect's own source. The main pass
// binds what exists. Tests: memories_gputest.cpp, memory_sizes_test.cpp.
#pragma once

#include <functional>
#include <string>

#include "framework/frame_context.h"
#include "framework/memory_sizes.h"
#include "framework/pass.h"
#include "framework/program.h"
#include "framework/render_target.h"
#include "kit/screen_quad.h"
#include "kit/shader.h"

namespace zul {

struct MemorySettings {
  int historyCount = 0;  // 0..4 echo frames
  float captureInterval = 0.1f;
  float historyScale = 0.5f;
  bool state = false;
  float stateScale = 1.0f;
  int stateIterations = 1;
  bool pre = false;
  PreSettings preSize;
};

// What the memory passes need of the frame besides its fields.
struct MemoryFrame {
  const FrameInfo* frame = nullptr;
  const Fields* fields = nullptr;
  float beatClock = 0.0f;  // bars completed before this frame's update, plus the phase
  // Sends the kit's default and parameter uniforms to a program in use.
  std::function<void(const kit::Shader&)> kitUniforms;
};

class MemoriesStage {
 public:
  MemorySettings& Settings() { return settings_; }
  const MemorySettings& Settings() const { return settings_; }

  // GL initialisation: the copy program when echo frames are on, the pre and state programs
  // (effect vertex shader; `header` is the kit header with the parameter uniforms) when on.
  bool Build(const char* copyText, const std::string& header, const std::string& preSource,
             const std::string& stateSource);
  // Each leaves the viewport it found (the host's).
  void CaptureEcho(const MemoryFrame& m, const kit::ScreenQuad& quad, FrameReport& report);
  void RunPre(const MemoryFrame& m, const kit::ScreenQuad& quad, FrameReport& report);
  void RunState(const MemoryFrame& m, const kit::ScreenQuad& quad, FrameReport& report);
  // Main-pass bindings of the memories that exist, made through the main pass's scope.
  void BindForMain(PassScope& pass, const kit::Shader& main, double hostTime) const;
  // Programs and targets go; the capture and state clocks restart.
  void Release();
  // The next capture and state step start afresh, as on a first frame (the host's clock was
  // not known before this frame).
  void RestartClocks() {
    lastCaptureTime_ = -1.0;
    lastStateTime_ = -1.0;
  }

 private:
  MemorySettings settings_;
  Program copy_, pre_, state_;
  RenderTarget echo_[4];    // echoTex0..3, written round-robin
  RenderTarget preTarget_;  // preTex
  PingPong stateTargets_;   // stateTex
  Size historySize_;
  int echoWrite_ = 0;
  double echoTime_[4] = {0.0, 0.0, 0.0, 0.0};  // capture time of each slot
  double lastCaptureTime_ = -1.0;
  Size preSize_;
  Size stateSize_;
  double lastStateTime_ = -1.0;
  float stateDt_ = 1.0f / 60.0f;
};

}  // namespace zul
