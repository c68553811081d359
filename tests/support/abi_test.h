// Fixture for tests of a whole plug-in across the ABI, driven as a host drives it: one host
// session (tools/host/session.h) with the plug-in loaded, its contract checked after every call
// to an instance (strictly: the context's debug output too, when it has any, and a frame that
// breaks the contract fails), and the layers each test adds. At teardown every layer is released
// (each DEINSTANTIATE_GL must succeed) and whatever the checker found, the release included,
// fails the test.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/gl_test.h"
#include "tools/host/image.h"
#include "tools/host/session.h"

namespace zultest {

class AbiTest : public GpuTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The plug-in the session loads: the Zul Ripple build unless a fixture says otherwise.
  virtual std::string PluginPath() const;

  // A layer of width × height (with a float output for `floatOutput`, read back exactly);
  // null, with the test failed, when it cannot be made. Layers are counted from 0 as added.
  zulhost::Layer* Add(int width, int height, bool floatOutput = false);
  // Sets a parameter of layer k by name or display name, as zulhost --param does (option labels
  // by name); fails the test when that is refused.
  void Set(size_t k, const std::string& name, const std::string& value);
  // These fail the test fatally, so that ASSERT_NO_FATAL_FAILURE(Frame(...)) stops it.
  // The picture becomes layer k's input (in a larger texture with `padded`).
  void Upload(size_t k, const zulhost::Image& picture, bool padded = false);
  // One frame of layer k at host time t, with the beat at `bpm` (none when 0): the frame must
  // succeed and the time and the beat be taken.
  void Run(size_t k, double t, double bpm = 0.0);
  // Upload, then Run.
  void Frame(size_t k, const zulhost::Image& picture, double t, double bpm = 0.0);
  // Layer k's output: 8-bit, top-down; or floats, RGBA, bottom row first.
  zulhost::Image Read(size_t k);
  std::vector<float> ReadFloats(size_t k);
  // Every layer released; each DEINSTANTIATE_GL must succeed.
  void RemoveLayers();

  zulhost::Session& session() { return *session_; }
  zulhost::Layer& layer(size_t k) { return session_->layer(k); }
  zulhost::PluginLibrary& lib() { return *plugin_->library; }
  const zulhost::PluginIdentity& identity() const { return plugin_->identity; }
  const zulhost::ContractChecker& checker() const { return session_->checker(); }

 private:
  std::unique_ptr<zulhost::Session> session_;
  const zulhost::LoadedPlugin* plugin_ = nullptr;
};

}  // namespace zultest
