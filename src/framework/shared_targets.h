// The process-wide cache of shared full-frame RGBA8 targets, keyed by GL context and size, so
// that all effect instances of one context share one intermediate per size.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/render_target.h"
#include "platform/context.h"

namespace zul {

struct SharedTargetEntry {
  platform::ContextKey context = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  GLenum internalFormat = GL_RGBA8;
  int32_t refCount = 0;
  RenderTarget target;
};

// A handle points at one entry or is empty.
struct SharedTargetHandle {
  SharedTargetEntry* entry = nullptr;
  bool Empty() const { return entry == nullptr; }
  const RenderTarget* Target() const { return entry ? &entry->target : nullptr; }
};

// How the cache makes and frees surfaces; GL by default, fakes in unit tests.
struct SurfaceOps {
  virtual ~SurfaceOps() = default;
  virtual bool Create(RenderTarget& t, uint32_t w, uint32_t h) { return t.Create(w, h, GL_RGBA8); }
  virtual void Release(RenderTarget& t) { t.Release(); }
  virtual bool Exists(const RenderTarget& t) const { return t.Exists(); }
};

class SharedTargetCache {
 public:
  explicit SharedTargetCache(SurfaceOps* ops = nullptr) : ops_(ops ? ops : &glOps_) {}

  // Afterwards the handle points at an entry of exactly that size in `context`, or, on false,
  // is empty.
  bool Acquire(SharedTargetHandle& handle, platform::ContextKey context, uint32_t w, uint32_t h);
  // Empties the handle and drops one reference; the last reference frees the surface when
  // `current`, the context current at the call, is the entry's. In any other context, or with
  // none, the surface is forgotten instead: its names belong to a context that is not current.
  void Release(SharedTargetHandle& handle, platform::ContextKey current);
  // Empties the handle and drops one reference; the last reference forgets the surface without
  // a GL call (an instance released away from its context).
  void Forget(SharedTargetHandle& handle);

  size_t EntryCount() const { return entries_.size(); }

 private:
  bool Matches(const SharedTargetEntry& e, platform::ContextKey context, uint32_t w, uint32_t h) const;
  void Drop(SharedTargetHandle& handle, bool freeSurface);

  SurfaceOps glOps_;
  SurfaceOps* ops_;
  std::vector<std::unique_ptr<SharedTargetEntry>> entries_;
};

// The process-wide cache (made on first use, never destroyed).
SharedTargetCache& SharedTargets();

}  // namespace zul
