// Plug-ins run as a host's effect chain: a layer each, in order, every layer after the first
// drawing on the output of the one before (its first input is that framebuffer's texture,
// premultiplied as FFGL 2.1 hosts pass it; a mixer's further inputs stay the host's). One
// plug-in is a chain of one. The layers belong to the session; the chain only orders and links
// them, so the session's rules on the GL context hold.
#pragma once

#include <string>
#include <vector>

#include "tools/host/session.h"

namespace zulhost {

class Chain {
 public:
  explicit Chain(Session* session) : session_(session) {}
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;

  // A layer of `plugin` at the end, linked to the one before. Null with `error` as
  // Session::Add; the error names the plug-in when the chain has more than one.
  Layer* Add(const LoadedPlugin& plugin, int width, int height, std::string* error);
  size_t size() const { return layers_.size(); }
  Layer& layer(size_t i) { return *layers_[i]; }
  Layer& first() { return *layers_.front(); }
  Layer& last() { return *layers_.back(); }
  // What the chain draws: the last layer's output.
  const HostFramebuffer& output() const { return layers_.back()->output(); }

  // A frame of every layer in order (Layer::Frame); the first failure stops it, and its error
  // names the plug-in in a chain of several.
  bool Frame(double seconds, double bpm, std::string* error);
  bool FrameWithoutTime(std::string* error);
  // Every layer's output made again at the new size, and the links with them.
  bool Resize(int width, int height, std::string* error);
  // Every layer removed from the session (deinstantiated); false when one failed.
  bool Remove();

  // "Zul Ripple: " in a chain of several, for messages about layer i; empty for one.
  std::string Who(size_t i) const;

 private:
  void Link(size_t i);

  Session* session_;
  std::vector<Layer*> layers_;
};

}  // namespace zulhost
