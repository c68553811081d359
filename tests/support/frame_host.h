// Drives an effect in-process the way a host does for one frame (bind the host framebuffer,
// set the time, PROCESS_OPENGL through the kit's entry operation) and checks that the context
// came back in the host's state with no GL error. For GPU tests that need to look inside the
// framework (FXBase::LastFrame, the blob tracker) as well as at the pictures.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/plugin.h"
#include "support/gl_test.h"
#include "tools/host/frame_io.h"
#include "tools/host/image.h"
#include "tools/host/time_unit.h"

namespace zultest {

class FrameHost {
 public:
  ~FrameHost() = default;  // Release() with the context current

  // An output of width × height (RGBA8, or RGBA32F with `floatOutput`, for exact read-back) and
  // the picture as input (of its own size).
  void Prepare(int width, int height, const zulhost::Image& picture, bool padded = false,
               bool floatOutput = false);
  void Upload(const zulhost::Image& picture);
  void Release();

  // How Frame sends the time: by default in seconds, with the instance told so (tests in this
  // process know the unit); after this, as a host sends it, in `unit`, which the instance must
  // read off the host's steps.
  void SendTimeAsHost(zulhost::TimeUnit unit) {
    asHost_ = true;
    hostUnit_ = unit;
  }
  // One frame with the uploaded input, or with `record` in its place.
  ff::Result Frame(kit::Plugin& fx, double hostTime, const ff::TextureRecord* record = nullptr);
  zulhost::Image Read() const;
  // The output as floats, RGBA, bottom row first.
  std::vector<float> ReadFloats() const;

  const zulhost::HostFramebuffer& Output() const { return output_; }
  ff::TextureRecord Record() const { return input_.record(); }

 private:
  zulhost::HostFramebuffer output_;
  zulhost::InputTexture input_;
  bool padded_ = false;
  bool asHost_ = false;
  zulhost::TimeUnit hostUnit_ = zulhost::TimeUnit::kMilliseconds;
};

// A GPU test with a frame host, released at teardown.
class FrameHostTest : public GpuTest {
 protected:
  void TearDown() override {
    host_.Release();
    GpuTest::TearDown();
  }
  FrameHost host_;
};

// Sets a parameter by exact name; fails the test when there is none or the value is refused.
void SetParam(kit::Plugin& fx, const char* name, float value);

}  // namespace zultest
