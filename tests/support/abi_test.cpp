/*
 * Runs one plug-in through a host session for each test. SetUp opens the session and loads the
 * library, Add makes layers, and the other helpers work on layer k, turning an error text from the
 * host code into a test failure. TearDown may find no session, because SetUp stops early when the
 * base fixture fails.
 */
#include "support/abi_test.h"

namespace zultest {

void AbiTest::SetUp() {
  GpuTest::SetUp();
  // A fatal failure in the base SetUp returns from that function alone, so loading would otherwise
  // go on without a context.
  if (HasFatalFailure()) return;
  session_ = std::make_unique<zulhost::Session>(zulhost::ContractCheck::kStrict);
  std::string error;
  plugin_ = session_->Load(PluginPath(), &error);
  ASSERT_NE(plugin_, nullptr) << error;
}

void AbiTest::TearDown() {
  if (session_) {
    EXPECT_TRUE(session_->Close()) << "DEINSTANTIATE_GL failed";
    // Read after Close, while the session that owns the checker still exists.
    EXPECT_FALSE(session_->checker().failed()) << session_->checker().failures();
    session_.reset();
  }
  GpuTest::TearDown();
}

std::string AbiTest::PluginPath() const {
  return ZUL_PLUGIN_PATH;
}

zulhost::Layer* AbiTest::Add(int width, int height, bool floatOutput) {
  std::string error;
  zulhost::Layer* layer = session_->Add(*plugin_, width, height, &error, floatOutput);
  EXPECT_NE(layer, nullptr) << error;
  return layer;
}

void AbiTest::Set(size_t k, const std::string& name, const std::string& value) {
  std::string error;
  ASSERT_TRUE(layer(k).instance().SetParameter(name, value, &error)) << name << ": " << error;
}

void AbiTest::Upload(size_t k, const zulhost::Image& picture, bool padded) {
  std::string error;
  ASSERT_TRUE(layer(k).Upload(picture, padded, &error)) << error;
}

void AbiTest::Run(size_t k, double t, double bpm) {
  std::string error;
  ASSERT_TRUE(layer(k).Frame(t, bpm, &error)) << "layer " << k << " at " << t << ": " << error;
  ASSERT_TRUE(layer(k).answers().time) << "SET_TIME " << t << " refused";
  if (bpm > 0.0) {
    ASSERT_TRUE(layer(k).answers().beat) << "SET_BEATINFO " << bpm << " refused";
  }
}

void AbiTest::Frame(size_t k, const zulhost::Image& picture, double t, double bpm) {
  // Without this wrapper a failed upload would return here and Run would draw with the old input.
  ASSERT_NO_FATAL_FAILURE(Upload(k, picture));
  Run(k, t, bpm);
}

zulhost::Image AbiTest::Read(size_t k) {
  zulhost::Image out;
  EXPECT_TRUE(layer(k).output().Read(&out));
  return out;
}

std::vector<float> AbiTest::ReadFloats(size_t k) {
  std::vector<float> px;
  EXPECT_TRUE(layer(k).output().ReadFloats(&px));
  return px;
}

void AbiTest::RemoveLayers() {
  EXPECT_TRUE(session_->RemoveLayers()) << "DEINSTANTIATE_GL failed";
}

}  // namespace zultest
