// A host session: what a host sets up around FFGL plug-ins in one GL context, and takes down
// again in the right order. It loads plug-ins (load, INITIALISE_V2, identity), keeps one host
// contract checker, and runs layers: an instance of a plug-in with its input texture and its
// output framebuffer, fed frame by frame. Several layers, of one plug-in or of several, may run
// side by side.
//
// GL: the context must be current whenever a layer is added, run or removed, when the session
// is made with ContractCheck::kStrict, and when it is closed (Close, or the destructor, which
// closes a session still open); the context must outlive the session. A session that never
// made a layer and is not strict makes no GL call, so a plug-in may be loaded before there is a
// context (zulhost info does).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/host/contract.h"
#include "tools/host/frame_io.h"
#include "tools/host/image.h"
#include "tools/host/inputs.h"
#include "tools/host/instance.h"
#include "tools/host/plugin_library.h"
#include "tools/host/time_unit.h"

namespace zulhost {

// How the host contract is checked.
enum class ContractCheck {
  kOff,    // no checker: plugMain calls run bare (bench without --strict)
  kWatch,  // the checker sees every call to an instance; what it finds is kept, not fatal
  kStrict  // as kWatch, with the context's debug output hooked (when the context has it), and
           // an instantiation or frame that leaves the contract broken fails
};

// A plug-in the session loaded and initialised, with its identity.
struct LoadedPlugin {
  std::unique_ptr<PluginLibrary> library;
  PluginIdentity identity;
};

// What the plug-in answered to the time and the beat of a layer's last frame. A host goes on
// either way (not every plug-in takes the time); tests want both taken.
struct FrameAnswers {
  bool time = false;
  bool beat = false;  // false when no beat was sent
};

class Session;

// An instance with its input texture and output framebuffer. Made and released by its session.
class Layer {
 public:
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;

  Instance& instance() { return *instance_; }
  const LoadedPlugin& plugin() const { return *plugin_; }
  const HostFramebuffer& output() const { return output_; }
  // Input 0 (an empty texture when the layer takes none).
  const InputTexture& input() const;
  // How many inputs each frame hands over: InputCount of the plug-in's identity.
  size_t inputCount() const { return inputs_.size(); }
  const InputTexture& input(size_t k) const { return inputs_[k]; }
  // How long creating the instance took (INSTANTIATE_GL and SET_HOSTINFO).
  double instantiateMs() const { return instantiateMs_; }

  // The picture (premultiplied, top-down) becomes the first input of the following frames, in
  // a texture larger than the picture with `padded`. A source plug-in takes no input: nothing is
  // uploaded for it.
  bool Upload(const Image& picture, bool padded, std::string* error);
  // The same for input k (below inputCount(); a mixer's second input is 1).
  bool UploadInput(size_t k, const Image& picture, bool padded, std::string* error);
  // Input k is `texture` from now on, a texture the layer does not own (another layer's output,
  // in a chain), instead of what was uploaded; a record with handle 0 goes back to the upload.
  // The texture must live as long as it is used.
  void LinkInput(size_t k, const ff::TextureRecord& texture);
  // One frame at the host clock `seconds`: SET_TIME (in the session's time unit), SET_BEATINFO at
  // `bpm` with its 4/4 bar phase (no beat information when bpm is 0), then PROCESS_OPENGL with the
  // inputs uploaded last (those uploaded so far, in order, up to the first never uploaded) into the
  // cleared output framebuffer. False with `error` when the frame fails or, in a strict session,
  // the contract is broken.
  bool Frame(double seconds, double bpm, std::string* error);
  // PROCESS_OPENGL alone (with the event release and polling), as the frames a host renders
  // before it sends any time (thumbnails).
  bool FrameWithoutTime(std::string* error);
  const FrameAnswers& answers() const { return answers_; }
  // What the plug-in changed of its parameters on the last frame, as its parameter events
  // reported it (the frame polls them after PROCESS_OPENGL, and releases the events pressed
  // before it).
  const std::vector<std::string>& parameterChanges() const { return parameterChanges_; }
  // A new output size: the output framebuffer made again and RESIZE sent, as a host does when
  // its composition size changes. The inputs keep their own sizes.
  bool Resize(int width, int height, std::string* error);

 private:
  friend class Session;
  Layer() = default;
  bool Release();  // DEINSTANTIATE_GL, then the textures; false when the plug-in failed it

  const LoadedPlugin* plugin_ = nullptr;
  const ContractChecker* strict_ = nullptr;  // the session's checker when strict
  TimeUnit timeUnit_ = TimeUnit::kMilliseconds;
  std::unique_ptr<Instance> instance_;
  HostFramebuffer output_;
  std::vector<InputTexture> inputs_;
  std::vector<ff::TextureRecord> linked_;  // per input; handle 0: the upload
  double instantiateMs_ = 0.0;
  FrameAnswers answers_;
  std::vector<std::string> parameterChanges_;
  bool floatOutput_ = false;
};

class Session {
 public:
  // With kStrict the context must be current: its debug output is hooked here.
  explicit Session(ContractCheck check);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Loads the library, initialises it and reads its identity; null with `error` on failure.
  // The plug-in stays loaded until the session closes. An observer sees these calls too.
  const LoadedPlugin* Load(const std::string& path, std::string* error,
                           CallObserver* observer = nullptr);
  // The same for a plug-in built into the host (PluginLibrary::FromEntry).
  const LoadedPlugin* LoadBuiltIn(const std::string& name, ff::PlugMainFn plugMain,
                                  std::string* error);

  // A layer of `plugin` (loaded by this session) with a viewport and an output framebuffer of
  // width × height (RGBA8, or RGBA32F with `floatOutput`). Null with `error` when the instance
  // or its framebuffer cannot be made, or a strict session's contract is broken by then.
  Layer* Add(const LoadedPlugin& plugin, int width, int height, std::string* error,
             bool floatOutput = false);
  // Deinstantiates the layer and releases its textures; false when DEINSTANTIATE_GL failed.
  bool Remove(Layer* layer);
  // Every layer, in the order they were added.
  bool RemoveLayers();
  size_t layerCount() const { return layers_.size(); }
  Layer& layer(size_t index) { return *layers_[index]; }

  // Tears down in order: every instance deinstantiated, their textures released, the checker
  // detached from every library and its debug output unhooked, every library deinitialised and
  // unloaded (the last loaded first). False when a DEINSTANTIATE_GL failed. The checker and
  // what it found stay readable afterwards. Safe to call twice.
  bool Close();

  // The unit of SET_TIME for the layers added from now on (milliseconds unless set).
  void SetTimeUnit(TimeUnit unit) { timeUnit_ = unit; }
  TimeUnit timeUnit() const { return timeUnit_; }

  ContractCheck check() const { return check_; }
  const ContractChecker& checker() const { return checker_; }

 private:
  // Initialises a library just made and keeps it with its identity.
  const LoadedPlugin* Keep(std::unique_ptr<LoadedPlugin> plugin, std::string* error);

  ContractCheck check_;
  TimeUnit timeUnit_ = TimeUnit::kMilliseconds;
  ContractChecker checker_;
  std::vector<std::unique_ptr<LoadedPlugin>> plugins_;
  std::vector<std::unique_ptr<Layer>> layers_;
};

}  // namespace zulhost
