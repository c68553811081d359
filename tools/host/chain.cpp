/*
 * Passes a picture down a row of layers by giving each layer the texture of the framebuffer before
 * it. Add links a layer as it joins, Frame draws from front to back so that each input is fresh,
 * and Resize renews the links.
 */
#include "tools/host/chain.h"

namespace zulhost {

Layer* Chain::Add(const LoadedPlugin& plugin, int width, int height, std::string* error) {
  Layer* layer = session_->Add(plugin, width, height, error);
  if (layer == nullptr) {
    // A refused layer is not pushed, so this tests for earlier plug-ins: the first one's error
    // stays without a name.
    if (!layers_.empty()) *error = plugin.identity.name + ": " + *error;
    return nullptr;
  }
  layers_.push_back(layer);
  Link(layers_.size() - 1);
  return layer;
}

void Chain::Link(size_t i) {
  // A plug-in without inputs draws on nothing, so it is left unlinked and hides the layers before
  // it.
  if (i == 0 || layers_[i]->inputCount() == 0) return;
  const HostFramebuffer& before = layers_[i - 1]->output();
  const uint32_t w = static_cast<uint32_t>(before.width()),
                 h = static_cast<uint32_t>(before.height());
  layers_[i]->LinkInput(0, ff::TextureRecord{w, h, w, h, before.texture()});
}

std::string Chain::Who(size_t i) const {
  return layers_.size() > 1 ? layers_[i]->plugin().identity.name + ": " : "";
}

bool Chain::Frame(double seconds, double bpm, std::string* error) {
  for (size_t i = 0; i < layers_.size(); ++i) {
    if (!layers_[i]->Frame(seconds, bpm, error)) {
      *error = Who(i) + *error;
      return false;
    }
  }
  return true;
}

bool Chain::FrameWithoutTime(std::string* error) {
  for (size_t i = 0; i < layers_.size(); ++i) {
    if (!layers_[i]->FrameWithoutTime(error)) {
      *error = Who(i) + *error;
      return false;
    }
  }
  return true;
}

bool Chain::Resize(int width, int height, std::string* error) {
  for (size_t i = 0; i < layers_.size(); ++i) {
    if (!layers_[i]->Resize(width, height, error)) {
      *error = Who(i) + *error;
      return false;
    }
    // Layer i - 1 already has its new framebuffer here, so the link takes the new texture and
    // size.
    Link(i);
  }
  return true;
}

bool Chain::Remove() {
  bool ok = true;
  // The last first: nothing links to a layer once it is gone.
  while (!layers_.empty()) {
    // Remove stands left of &&, so one failure does not keep the other layers from being removed.
    ok = session_->Remove(layers_.back()) && ok;
    layers_.pop_back();
  }
  return ok;
}

}  // namespace zulhost
