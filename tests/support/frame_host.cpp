/*
 * Renders a plug-in in-process, one frame at a time. Prepare makes the output and uploads the
 * input, Frame draws and checks the context's state, and Read or ReadFloats fetch the picture.
 * Prepare comes first, since Frame takes the framebuffer and viewport from it, and its padded
 * choice also holds for later uploads.
 */
#include "support/frame_host.h"

#include "tools/host/contract.h"

namespace zultest {

void FrameHost::Prepare(int width, int height, const zulhost::Image& picture, bool padded,
                        bool floatOutput) {
  std::string error;
  padded_ = padded;
  output_.Release();
  ASSERT_TRUE(output_.Create(width, height, &error, floatOutput)) << error;
  Upload(picture);
}

void FrameHost::Upload(const zulhost::Image& picture) {
  std::string error;
  ASSERT_TRUE(input_.Upload(picture, padded_, &error)) << error;
}

void FrameHost::Release() {
  output_.Release();
  input_.Release();
}

ff::Result FrameHost::Frame(kit::Plugin& fx, double hostTime, const ff::TextureRecord* record) {
  output_.Bind();
  output_.Clear();
  if (asHost_) {
    fx.SetHostTime(zulhost::HostTimeValue(hostTime, hostUnit_));
  } else {
    fx.FixHostTimeUnit(kit::HostTimeUnit::kSeconds);
    fx.SetHostTime(hostTime);
  }
  // A local copy, because the list handed to the plug-in takes pointers to non-const records.
  ff::TextureRecord rec = record ? *record : input_.record();
  ff::TextureRecord* list[] = {&rec};
  const ff::ProcessOpenGL frame{1, list, output_.fbo()};
  const ff::Result result = fx.ProcessOpenGL(frame);
  // Compared before the framebuffer is unbound below, which would itself count as a difference.
  zulhost::HostState expected;
  expected.framebuffer = output_.fbo();
  expected.viewport[2] = output_.width();
  expected.viewport[3] = output_.height();
  EXPECT_EQ(zulhost::DescribeStateDifferences(expected), "");
  const auto errors = zulhost::DrainGlErrors();
  EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return result;
}

zulhost::Image FrameHost::Read() const {
  zulhost::Image img;
  EXPECT_TRUE(output_.Read(&img));
  return img;
}

std::vector<float> FrameHost::ReadFloats() const {
  std::vector<float> px;
  EXPECT_TRUE(output_.ReadFloats(&px));
  return px;
}

void SetParam(kit::Plugin& fx, const char* name, float value) {
  const int i = fx.Params().Find(name);
  // Checked before the cast, which would turn a negative result into a huge index.
  ASSERT_GE(i, 0) << name;
  ASSERT_TRUE(fx.SetParam(static_cast<uint32_t>(i), value)) << name;
}

}  // namespace zultest
