// One plug-in instance as a host layer drives it: instantiate with a viewport, set parameters
// (by index or by name, option labels by name), time and beat, process frames from an input
// texture into a host framebuffer, deinstantiate. Calls go through the library, so an attached
// ContractChecker sees each of them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/host/contract.h"
#include "tools/host/frame_io.h"
#include "tools/host/plugin_library.h"

namespace zulhost {

class Instance {
 public:
  // INSTANTIATE_GL with the viewport, then SET_HOSTINFO. The GL context must be current. When a
  // checker is given, it is attached to the library as its observer and told the host state
  // around each call; detach it (library->SetObserver(nullptr)) before the checker goes.
  static std::unique_ptr<Instance> Create(PluginLibrary* library, const ff::Viewport& viewport,
                                          ContractChecker* checker, std::string* error);
  // No plugMain call here (it would need the context): call Deinstantiate first.
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  void* handle() const { return handle_; }
  PluginLibrary& library() const { return *library_; }
  const ff::Viewport& viewport() const { return viewport_; }

  // The parameter table with display names (read once).
  const std::vector<ParameterInfo>& Parameters();

  bool SetParameter(uint32_t index, float value);
  // By name or display name (spaces and underscores alike); the value as text: an option label
  // or index, a boolean word or a number. A number outside the range is sent clamped into it,
  // with a warning on stderr; an unknown name's error names the nearest parameter.
  bool SetParameter(const std::string& name, const std::string& value, std::string* error);
  float GetParameter(uint32_t index);
  // Event parameters pressed (set to anything but 0) since the last call are released: 0 sent.
  // A host calls it after the frame that saw the press.
  bool ReleaseEvents();
  // GET_PARAMETER_EVENTS until none is pending; each event's parameter has its value, display
  // name and visibility read again as it says, and its table entry updated. Each change is
  // described in *changes ("Count: value 3", "Count: display name Count (3)").
  bool PollParameterEvents(std::vector<std::string>* changes);
  // SET_TIME with the value as the host sends it (its own unit).
  bool SetTime(double hostTime);
  bool SetBeat(float bpm, float barPhase);
  bool Resize(const ff::Viewport& viewport);

  // Binds `output` (draw and read) with its viewport, clears it, and calls PROCESS_OPENGL with
  // `inputs` (none when empty). Afterwards framebuffer 0 and the instance viewport are set again.
  bool Process(const std::vector<ff::TextureRecord>& inputs, const HostFramebuffer& output,
               std::string* error);
  // The same with one input (none when null).
  bool Process(const ff::TextureRecord* input, const HostFramebuffer& output, std::string* error) {
    return Process(
        input ? std::vector<ff::TextureRecord>{*input} : std::vector<ff::TextureRecord>{}, output,
        error);
  }

  // DEINSTANTIATE_GL, with the context current. Safe to call twice.
  bool Deinstantiate();

 private:
  Instance() = default;
  void Expect(GLuint framebuffer, const ff::Viewport& viewport);

  PluginLibrary* library_ = nullptr;
  ContractChecker* checker_ = nullptr;
  void* handle_ = nullptr;
  ff::Viewport viewport_ = {0, 0, 0, 0};
  std::vector<ParameterInfo> params_;
  bool paramsRead_ = false;
  std::vector<uint32_t> pressed_;  // event parameters to release after the next frame
};

// Beat information derived from the host clock: bar phase 0..1 over a 4/4 bar at `bpm`.
float BarPhase(double seconds, double bpm);

}  // namespace zulhost
