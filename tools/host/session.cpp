/*
 * Runs plug-in instances as layers of a session that owns them and the libraries they come from.
 * Load and LoadBuiltIn both end in Keep, Add builds a layer on a plug-in kept there, and each
 * frame passes the layer's inputs through its instance into its framebuffer. One checker serves
 * the whole session: instances get it unless checking is off, but only strict layers fail on its
 * verdict. Layers hold plain pointers to their plug-in and the checker, so they must be gone
 * before either, which is the order Close follows.
 */
#include "tools/host/session.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tools/host/early_checks.h"

namespace zulhost {

const InputTexture& Layer::input() const {
  static const InputTexture none;
  return inputs_.empty() ? none : inputs_[0];
}

bool Layer::Upload(const Image& picture, bool padded, std::string* error) {
  if (inputs_.empty()) return true;
  return inputs_[0].Upload(picture, padded, error);
}

bool Layer::UploadInput(size_t k, const Image& picture, bool padded, std::string* error) {
  if (k >= inputs_.size()) {
    *error = "input " + std::to_string(k + 1) + " of a plug-in that takes " +
             std::to_string(inputs_.size());
    return false;
  }
  return inputs_[k].Upload(picture, padded, error);
}

void Layer::LinkInput(size_t k, const ff::TextureRecord& texture) {
  if (k < linked_.size()) linked_[k] = texture;
}

bool Layer::Frame(double seconds, double bpm, std::string* error) {
  // Both answers are recorded, not acted on, so a plug-in that refuses the time still gets its
  // frame. At bpm 0 the && skips SetBeat and leaves beat false.
  answers_.time = instance_->SetTime(HostTimeValue(seconds, timeUnit_));
  answers_.beat = bpm > 0.0 && instance_->SetBeat(static_cast<float>(bpm), BarPhase(seconds, bpm));
  return FrameWithoutTime(error);
}

bool Layer::FrameWithoutTime(std::string* error) {
  std::vector<ff::TextureRecord> records;
  for (size_t k = 0; k < inputs_.size(); ++k) {
    // A linked texture wins over the upload. The loop stops at the first empty input instead of
    // skipping it, because a record's position tells which input it is: with 0 and 2 filled but 1
    // empty, only input 0 is sent.
    const ff::TextureRecord record = linked_[k].Handle != 0 ? linked_[k] : inputs_[k].record();
    if (record.Handle == 0) break;
    records.push_back(record);
  }
  if (!instance_->Process(records, output_, error)) return false;
  // Events are released after Process, so that the plug-in renders this frame with them still
  // pressed.
  if (!instance_->ReleaseEvents()) {
    *error = "SET_PARAMETER failed releasing an event";
    return false;
  }
  parameterChanges_.clear();
  instance_->PollParameterEvents(&parameterChanges_);
  // The checker is shared, so a break it recorded during another layer's calls fails this frame as
  // well.
  if (strict_ != nullptr && strict_->failed()) {
    *error = "the host contract was broken";
    return false;
  }
  return true;
}

bool Layer::Resize(int width, int height, std::string* error) {
  output_.Release();
  if (!output_.Create(width, height, error, floatOutput_)) return false;
  if (!instance_->Resize(output_.viewport())) {
    *error = "RESIZE failed";
    return false;
  }
  if (strict_ != nullptr && strict_->failed()) {
    *error = "the host contract was broken";
    return false;
  }
  return true;
}

bool Layer::Release() {
  // A layer without an instance counts as success. The textures are released even when the plug-in
  // fails to deinstantiate.
  const bool ok = !instance_ || instance_->Deinstantiate();
  for (InputTexture& in : inputs_) in.Release();
  output_.Release();
  return ok;
}

Session::Session(ContractCheck check) : check_(check) {
  if (check_ == ContractCheck::kStrict) checker_.Install();
}

Session::~Session() {
  Close();
}

const LoadedPlugin* Session::Load(const std::string& path, std::string* error,
                                  CallObserver* observer) {
  auto plugin = std::make_unique<LoadedPlugin>();
  plugin->library = PluginLibrary::Load(path, error);
  if (!plugin->library) {
    const std::string foreign = ForeignLibrary(path);
    if (!foreign.empty()) *error = foreign;
    return nullptr;
  }
  // Set before Keep, so that the observer also sees the initialising and identity calls.
  plugin->library->SetObserver(observer);
  return Keep(std::move(plugin), error);
}

const LoadedPlugin* Session::LoadBuiltIn(const std::string& name, ff::PlugMainFn plugMain,
                                         std::string* error) {
  auto plugin = std::make_unique<LoadedPlugin>();
  plugin->library = PluginLibrary::FromEntry(name, plugMain);
  return Keep(std::move(plugin), error);
}

const LoadedPlugin* Session::Keep(std::unique_ptr<LoadedPlugin> plugin, std::string* error) {
  if (!plugin->library->Initialise()) {
    *error = plugin->library->path() + ": INITIALISE_V2 failed";
    return nullptr;
  }
  if (!plugin->library->Identity(&plugin->identity, error)) return nullptr;
  // Reached only when both steps succeeded. The vector holds pointers, so the address returned
  // stays valid as more plug-ins are loaded.
  plugins_.push_back(std::move(plugin));
  return plugins_.back().get();
}

Layer* Session::Add(const LoadedPlugin& plugin, int width, int height, std::string* error,
                    bool floatOutput) {
  std::unique_ptr<Layer> layer(new Layer());
  layer->plugin_ = &plugin;
  if (check_ == ContractCheck::kStrict) layer->strict_ = &checker_;
  layer->timeUnit_ = timeUnit_;
  layer->inputs_.resize(InputCount(plugin.identity));
  // Kept as long as inputs_, since a frame indexes both with the same k.
  layer->linked_.assign(layer->inputs_.size(), ff::TextureRecord{0, 0, 0, 0, 0});
  layer->floatOutput_ = floatOutput;
  const ff::Viewport viewport{0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
  const auto start = std::chrono::steady_clock::now();
  layer->instance_ = Instance::Create(plugin.library.get(), viewport,
                                      check_ == ContractCheck::kOff ? nullptr : &checker_, error);
  if (!layer->instance_) return nullptr;
  layer->instantiateMs_ =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (layer->strict_ != nullptr && checker_.failed()) {
    *error = "the host contract was broken";
    // The layer is not in layers_ yet, so RemoveLayers would not reach it.
    layer->Release();
    return nullptr;
  }
  if (!layer->output_.Create(width, height, error, floatOutput)) {
    layer->Release();
    return nullptr;
  }
  layers_.push_back(std::move(layer));
  return layers_.back().get();
}

bool Session::Remove(Layer* layer) {
  const auto it =
      std::find_if(layers_.begin(), layers_.end(),
                   [layer](const std::unique_ptr<Layer>& l) { return l.get() == layer; });
  // Only addresses are compared, so null or an already removed layer is harmless and counts as
  // success.
  if (it == layers_.end()) return true;
  const bool ok = (*it)->Release();
  layers_.erase(it);
  return ok;
}

bool Session::RemoveLayers() {
  bool ok = true;
  // Release stands left of the &&, so one failure does not keep the later layers from being
  // released.
  for (std::unique_ptr<Layer>& layer : layers_) ok = layer->Release() && ok;
  layers_.clear();
  return ok;
}

bool Session::Close() {
  // Layers go first, while the checker can still see their last calls. A second Close finds both
  // lists empty and returns true, even if the first returned false.
  const bool ok = RemoveLayers();
  for (std::unique_ptr<LoadedPlugin>& plugin : plugins_) plugin->library->SetObserver(nullptr);
  checker_.Uninstall();
  while (!plugins_.empty()) plugins_.pop_back();  // DEINITIALISE, then unload
  return ok;
}

}  // namespace zulhost
