// Zul Ripple under a host that breaks the FFGL rules one way at a time (support/hostile_host.h):
// each case renders 30 frames and must give the clean run's picture, with no GL error and the
// host's state put back; releases away from an instance's context must leave the other
// instances alone and say so in one log line; a frame in a second, sharing context is refused
// with FF_FAIL and one log line.
#include <ostream>
#include <string>

#include "support/hostile_host.h"

namespace zulhost {
// Test names and failure messages name the state.
inline void PrintTo(DirtyState state, std::ostream* os) {
  *os << DirtyStateName(state);
}
}  // namespace zulhost

namespace zultest {
namespace {

using zulhost::DirtyState;

class DirtyHostState : public HostileHostTest, public ::testing::WithParamInterface<DirtyState> {};

TEST_P(DirtyHostState, GivesTheCleanPictureAndPutsTheStateBack) {
  EXPECT_TRUE(Clean(host().Dirty(GetParam()))) << zulhost::DirtyStateName(GetParam());
}

// The states that changed or blanked the picture, or raised GL errors, before the plug-in set
// what it relies on. (The validator also tries a dirty unpack row length: this plug-in uploads
// no pixels, so it cannot show here.)
constexpr DirtyState kStates[] = {DirtyState::kPackRowLength,  DirtyState::kPackSkip,
                                  DirtyState::kUnpackBuffer,   DirtyState::kFaceCulling,
                                  DirtyState::kBlending,       DirtyState::kScissor,
                                  DirtyState::kAlphaMaskOff,   DirtyState::kPolygonLines,
                                  DirtyState::kSamplerObjects, DirtyState::kInputNeedsMipmaps};

std::string CaseName(const ::testing::TestParamInfo<DirtyState>& param) {
  switch (param.param) {
    case DirtyState::kPackRowLength:
      return "PackRowLength";
    case DirtyState::kPackSkip:
      return "PackSkipPixelsAndRows";
    case DirtyState::kUnpackBuffer:
      return "UnpackBufferBound";
    case DirtyState::kUnpackRowLength:
      return "UnpackRowLength";
    case DirtyState::kFaceCulling:
      return "FaceCullingOn";
    case DirtyState::kBlending:
      return "BlendingOn";
    case DirtyState::kScissor:
      return "ScissorOn";
    case DirtyState::kAlphaMaskOff:
      return "AlphaMaskOff";
    case DirtyState::kPolygonLines:
      return "PolygonLines";
    case DirtyState::kSamplerObjects:
      return "SamplerObjectsBound";
    case DirtyState::kInputNeedsMipmaps:
      return "InputFilterNeedsMipmaps";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(EachState, DirtyHostState, ::testing::ValuesIn(kStates), CaseName);

using HostileReleases = HostileHostTest;

// The other context's instance deletes nothing here: the live instance keeps its objects of the
// same names (on zink their loss crashed the readback).
TEST_F(HostileReleases, ReleaseWithAnotherContextCurrentLeavesTheLiveInstanceAlone) {
  const zulhost::HostCaseOutcome o = host().ReleaseAway(false);
  EXPECT_TRUE(Clean(o));
  const std::vector<std::string> lines = ContextLines(o);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("released with another GL context current"), std::string::npos)
      << lines[0];
}

TEST_F(HostileReleases, ReleaseWithNoContextCurrentForgetsAndSaysSo) {
  const zulhost::HostCaseOutcome o = host().ReleaseAway(true);
  EXPECT_TRUE(Clean(o));
  const std::vector<std::string> lines = ContextLines(o);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("released with no GL context current"), std::string::npos) << lines[0];
}

// Vertex arrays and framebuffers are not shared, and hosts make an instance per context: the
// frame is refused, once said in the log, and the instance draws on unharmed in its own.
TEST_F(HostileReleases, FrameInASharingContextIsRefusedCleanly) {
  int answered = -1;
  const zulhost::HostCaseOutcome o = host().SharingContext(&answered);
  EXPECT_EQ(answered, 0);
  EXPECT_TRUE(Clean(o));
  const std::vector<std::string> lines = ContextLines(o);
  ASSERT_EQ(lines.size(), 1u) << "three refused frames, one line";
  EXPECT_NE(lines[0].find("frame refused with another GL context current"), std::string::npos)
      << lines[0];
}

}  // namespace
}  // namespace zultest
