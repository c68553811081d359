// A host that breaks the FFGL rules, one way at a time: state left dirty around PROCESS_OPENGL
// (pixel store, an unpack buffer, blending, culling, scissor, colour mask, polygon mode, sampler
// objects, an input filter that needs mipmaps it has not got), instances released with another
// context current or with none, and an instance drawn in a second context that shares its
// objects. Each case renders a layer and compares its picture with a clean run's.
//
// The validator's "host state" group runs every case against any plug-in and grades what it
// finds as robustness: such a host breaks the rules. A crash, a hang or a GL error left behind
// stays a failure. Its checks (host-state.*, validate_groups.cpp) can be skipped by name. The
// GPU tests run the same cases against Zul Ripple.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/host/gl_context.h"
#include "tools/host/image.h"
#include "tools/host/session.h"
#include "tools/host/validate_groups.h"
#include "tools/host/validate_journal.h"

namespace zulhost {

// State a host leaves behind before each frame.
enum class DirtyState {
  kPackRowLength,     // GL_PACK_ROW_LENGTH wider than any field
  kPackSkip,          // GL_PACK_SKIP_PIXELS and GL_PACK_SKIP_ROWS
  kUnpackBuffer,      // a small buffer bound to GL_PIXEL_UNPACK_BUFFER
  kUnpackRowLength,   // GL_UNPACK_ROW_LENGTH, SKIP_PIXELS and ALIGNMENT 8
  kFaceCulling,       // culling on, front and back
  kBlending,          // blending on, keeping the destination
  kScissor,           // the scissor test on, an 8 x 8 box
  kAlphaMaskOff,      // the colour mask with alpha off
  kPolygonLines,      // polygons drawn as lines
  kSamplerObjects,    // a sampler object needing mipmaps, repeating, on units 0..15
  kInputNeedsMipmaps  // the input's minification filter needs the mipmaps it has not got
};
constexpr DirtyState kDirtyStates[] = {
    DirtyState::kPackRowLength,   DirtyState::kPackSkip,         DirtyState::kUnpackBuffer,
    DirtyState::kUnpackRowLength, DirtyState::kFaceCulling,      DirtyState::kBlending,
    DirtyState::kScissor,         DirtyState::kAlphaMaskOff,     DirtyState::kPolygonLines,
    DirtyState::kSamplerObjects,  DirtyState::kInputNeedsMipmaps};
const char* DirtyStateName(DirtyState state);

// What one case saw.
struct HostCaseOutcome {
  bool ran = false;                           // the case could be set up (a context, a layer)
  std::string setupError;                     // why not
  int framesFailed = 0;                       // PROCESS_OPENGL answered FF_FAIL
  std::string glErrors;                       // left by the plug-in's calls, with the call
  std::string stateChanged;                   // host state the plug-in did not put back
  ImageDiff diff;                             // the last picture against the clean run's
  long long pixels = 0;                       // of the picture
  const char* reference = "the clean run's";  // what the picture was compared with
  std::vector<std::string> log;               // the plug-in's log lines during the case
  // Whether the picture is the clean one within the rounding budget: one level everywhere,
  // any amount on at most one pixel in 10,000 or 3 pixels.
  bool PictureClean() const;
};

// The cases, each in contexts of its own, against one loaded plug-in.
class HostileHost {
 public:
  HostileHost() = default;
  ~HostileHost();
  HostileHost(const HostileHost&) = delete;
  HostileHost& operator=(const HostileHost&) = delete;

  // Makes the first context, loads the plug-in and renders the clean picture. False with
  // `error` when any of it fails (noContext() then says whether it was the context).
  bool Start(const std::string& pluginPath, int width, int height, int frames, std::string* error);
  bool noContext() const { return noContext_; }
  const Image& clean() const { return clean_; }
  // Whether two clean runs gave the same picture, within the rounding budget.
  bool reproducible() const { return reproducible_; }

  // Frames with `state` set by the host before each and taken off after.
  HostCaseOutcome Dirty(DirtyState state);
  // An instance of a second context released with the first current (or, with `noContext`,
  // with none current) while an instance of the first renders on.
  HostCaseOutcome ReleaseAway(bool noContext);
  // An instance made in one context and called in a second that shares its objects; then in
  // its own again. `answeredFrames` counts the frames in the second context that succeeded.
  // When there are any, the picture compared is the second context's against the instance's
  // last in its own; else the last in its own context against the clean run's.
  HostCaseOutcome SharingContext(int* answeredFrames);

  // Each case's journal steps, when set.
  void SetJournal(Journal* journal) { journal_ = journal; }

 private:
  Layer* AddLayer(std::string* error);
  bool RenderFrames(Layer* layer, int from, int to, HostCaseOutcome* out);
  void Finish(Layer* layer, HostCaseOutcome* out);
  void Step(const std::string& text);
  // The plug-in's log lines since the last time (through the journal, when there is one, so
  // that they reach the report too).
  std::vector<std::string> TakeLog();

  std::unique_ptr<GlContext> main_;
  std::unique_ptr<Session> session_;
  const LoadedPlugin* plugin_ = nullptr;
  Journal* journal_ = nullptr;
  ContractChecker journalCheck_;  // the journal's, in the validator
  size_t checkerSeen_ = 0;
  int width_ = 0, height_ = 0, frames_ = 0;
  Image clean_;
  bool reproducible_ = false;
  bool noContext_ = false;
  Image picture_;
};

// The validator's "host state" group: the cases of the checks `plan` runs.
void RunHostStateGroup(const std::string& plugin, const ValidatePlan& plan, Journal* journal);
std::string DescribeHostStateGroup(const ValidatePlan& plan);

}  // namespace zulhost
