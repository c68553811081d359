// Fixture for the cases of a host that breaks the FFGL rules (tools/host/validate_host_state.h):
// one HostileHost with Zul Ripple loaded and its clean picture rendered, shared by the cases of
// a test suite. The host makes contexts of its own; each test ends with the process's shared
// test context current again, as the other GPU tests expect.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/host/validate_host_state.h"

namespace zultest {

class HostileHostTest : public ::testing::Test {
 protected:
  // 30 frames at 640 x 360, as a layer on stage would run them.
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 360;
  static constexpr int kFrames = 30;

  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  zulhost::HostileHost& host() { return *host_; }

  // The plug-in's log lines that speak of a GL context.
  static std::vector<std::string> ContextLines(const zulhost::HostCaseOutcome& o);
  // No GL error, the host's state kept, every frame answered, the clean picture.
  static ::testing::AssertionResult Clean(const zulhost::HostCaseOutcome& o);

 private:
  static std::unique_ptr<zulhost::HostileHost> host_;
  static std::string startError_;
};

}  // namespace zultest
