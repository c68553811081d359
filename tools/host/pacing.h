// How a host keeps frames queued on a driver that runs them later. With N frames in flight the
// host fences each frame and, before it goes on, waits until the frame N back has finished, as
// a buffer swap throttles a real host (N = 2: double buffering). N = 0 waits for every frame
// to finish (glFinish). Unpaced (-1), the host never waits, and a queueing driver's queue grows
// without bound. Fences are made and deleted with the context current; the destructor makes no
// GL call (Drain first).
#pragma once

#include <GL/glew.h>

#include <deque>

namespace zulhost {

class FramePacer {
 public:
  static constexpr int kUnpaced = -1;
  explicit FramePacer(int inFlight) : inFlight_(inFlight) {}
  FramePacer(const FramePacer&) = delete;
  FramePacer& operator=(const FramePacer&) = delete;

  // After a frame's calls: fences the frame and waits until at most `inFlight` frames are
  // still queued.
  void FrameQueued();
  // Waits for every queued frame and deletes the fences.
  void Drain();
  int inFlight() const { return inFlight_; }
  size_t queued() const { return fences_.size(); }

 private:
  void WaitOldest();

  int inFlight_;
  std::deque<GLsync> fences_;
};

}  // namespace zulhost
