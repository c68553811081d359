/*
 * Runs a suite's cases against one shared HostileHost and turns each outcome into a pass or a list
 * of problems. The suite set-up starts the host once; if that fails, the pointer goes back to null
 * and SetUp fails each test with the stored reason. Set-up and both teardowns end by making the
 * shared test context current.
 */
#include "support/hostile_host.h"

#include "support/gl_test.h"

namespace zultest {

std::unique_ptr<zulhost::HostileHost> HostileHostTest::host_;
std::string HostileHostTest::startError_;

void HostileHostTest::SetUpTestSuite() {
  host_ = std::make_unique<zulhost::HostileHost>();
  if (!host_->Start(ZUL_PLUGIN_PATH, kWidth, kHeight, kFrames, &startError_)) host_.reset();
  std::string ignored;
  MakeContextCurrent(&ignored);
}

void HostileHostTest::TearDownTestSuite() {
  // Destroyed first, so that the call below has the last word on which context is current.
  host_.reset();
  std::string ignored;
  MakeContextCurrent(&ignored);
}

void HostileHostTest::SetUp() {
  ASSERT_NE(host_, nullptr) << startError_;
  ASSERT_TRUE(host_->reproducible()) << "two clean runs gave different pictures";
}

void HostileHostTest::TearDown() {
  std::string ignored;
  MakeContextCurrent(&ignored);
}

std::vector<std::string> HostileHostTest::ContextLines(const zulhost::HostCaseOutcome& o) {
  std::vector<std::string> lines;
  for (const std::string& line : o.log) {
    // A case-sensitive match on the log's wording: rewording those messages would silently empty
    // this list.
    if (line.find("GL context") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

::testing::AssertionResult HostileHostTest::Clean(const zulhost::HostCaseOutcome& o) {
  if (!o.ran) return ::testing::AssertionFailure() << "not set up: " << o.setupError;
  // Problems accumulate, so one failure reports them all.
  std::string problems;
  if (!o.glErrors.empty()) problems += "GL errors:\n" + o.glErrors;
  if (!o.stateChanged.empty()) problems += "host state not put back:\n" + o.stateChanged;
  if (o.framesFailed > 0) {
    problems += std::to_string(o.framesFailed) + " frame(s) answered FF_FAIL\n";
  }
  if (!o.PictureClean()) {
    problems += std::string("the picture differs from ") + o.reference + ": " +
                std::to_string(o.diff.pixelsOver) + " pixels by more than a level (at most " +
                std::to_string(o.diff.maxAbs) + " levels)\n";
  }
  if (problems.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << problems;
}

}  // namespace zultest
