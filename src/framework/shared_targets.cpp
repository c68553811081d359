/*
 * Hands out reference-counted surfaces: Acquire reuses an entry that Matches or creates one, while
 * Release and Forget both end in Drop, which erases the entry with its last reference. Handles
 * hold raw pointers to entries that entries_ owns. Each entry has its own allocation, so those
 * pointers survive growth of the vector.
 */
#include "framework/shared_targets.h"

#include <algorithm>

namespace zul {

bool SharedTargetCache::Matches(const SharedTargetEntry& e, platform::ContextKey context,
                                uint32_t w, uint32_t h) const {
  return e.context == context && e.width == w && e.height == h && e.internalFormat == GL_RGBA8 &&
         ops_->Exists(e.target);
}

bool SharedTargetCache::Acquire(SharedTargetHandle& handle, platform::ContextKey context,
                                uint32_t w, uint32_t h) {
  if (handle.entry != nullptr && Matches(*handle.entry, context, w, h)) return true;
  // The old reference goes first, so a lone holder changing size gives up its old entry before a
  // new surface is made, and a failure below leaves the handle empty.
  Release(handle, context);
  for (const auto& e : entries_) {
    if (Matches(*e, context, w, h)) {
      ++e->refCount;
      handle.entry = e.get();
      return true;
    }
  }
  auto entry = std::make_unique<SharedTargetEntry>();
  entry->context = context;
  entry->width = w;
  entry->height = h;
  entry->refCount = 1;
  // The entry joins entries_ only after Create succeeds, so a failure leaves the cache unchanged.
  if (!ops_->Create(entry->target, w, h)) {
    ops_->Release(entry->target);
    return false;
  }
  handle.entry = entry.get();
  entries_.push_back(std::move(entry));
  return true;
}

void SharedTargetCache::Release(SharedTargetHandle& handle, platform::ContextKey current) {
  Drop(handle, handle.entry != nullptr && handle.entry->context == current);
}

void SharedTargetCache::Forget(SharedTargetHandle& handle) {
  Drop(handle, false);
}

void SharedTargetCache::Drop(SharedTargetHandle& handle, bool freeSurface) {
  SharedTargetEntry* e = handle.entry;
  handle.entry = nullptr;
  if (e == nullptr) return;
  // With two holders the count goes from 2 to 1 and the entry stays for the other.
  if (--e->refCount >= 1) return;
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [e](const std::unique_ptr<SharedTargetEntry>& p) { return p.get() == e; });
  if (it == entries_.end()) return;
  if (freeSurface) ops_->Release((*it)->target);
  entries_.erase(it);
}

SharedTargetCache& SharedTargets() {
  // Made once, thread-safely; at library unload only its memory goes (no GL calls).
  static SharedTargetCache cache;
  return cache;
}

}  // namespace zul
