// BlobFX: the framework layer for effects that react to blobs. Once per frame, after the field
// passes, it copies the chosen field into a pixel-pack buffer behind a fence and picks the copy
// up in a later frame once the fence has signalled, so the render thread never waits for the
// GPU; the data feed blob extraction and tracking, whose blobs reach the main program as
// `blobBox`, `blobInfo` and `blobCount`.
#pragma once

#include <cstdint>
#include <vector>

#include "blobs/blob_tracker.h"
#include "blobs/fence_syncs.h"
#include "framework/fx_base.h"

namespace zul {

// Field, channel and texture choice of a `Blob_Source` value (Scope falls back to "Person").
struct BlobSourceChoice {
  int sourceIndex;  // 0 motion field, 1 smoothed field (bright), 2 smoothed field (person)
  int channel;      // 0 r, 3 a
};
BlobSourceChoice ChooseBlobSource(float blobSource, float scope);

class BlobFX : public FXBase {
 public:
  BlobFX();
  ~BlobFX() override;

  const BlobTracker& Tracker() const { return tracker_; }
  // Test seam: the fence calls of the readback; null for the real GL fences. Set it before the
  // first frame or after the clean hook, never with a copy in flight.
  void UseFenceSyncs(FenceSyncs* fences) { fences_ = fences ? fences : &GlFences(); }

 protected:
  void OnAfterFields(const Fields& fields) override;
  void OnEffectUniforms(const kit::Shader& mainProgram) override;
  // After the blob uniforms: the same boxes (x0, y0, x1, y1 in uv), their count and the aspect
  // (width over height) the main program draws with, for an effect's own per-blob uniforms.
  virtual void OnBlobUniforms(const kit::Shader& /*mainProgram*/, const float /*box*/[16][4],
                              int /*count*/, float /*aspect*/) {}
  void Clean() override;

 private:
  // The effect's parameters the blobs read, found on first use (the effect adds them after
  // this constructor ran); the values stand for an effect that lacks one.
  struct BlobParams {
    ParamRef source, threshold, maxBlobs, smooth, scope;
  };
  const BlobParams& Handles();
  void UpdateTracks();
  void IssueCopy(const RenderTarget& source, int channel, Size field);

  bool handlesFound_ = false;
  BlobParams handles_;

  FenceSyncs* fences_ = &GlFences();
  GLuint readbackBuffer_ = 0;
  int64_t readbackBufferSize_ = 0;
  GLsync readbackFence_ = nullptr;
  int copyWidth_ = 0;
  int copyHeight_ = 0;
  int copyChannel_ = 0;
  int64_t hookFrames_ = 0;  // frames the readback ran in; the copy in flight was issued in
  int64_t copyFrame_ = 0;   // ...this one (for the optional latency report)
  std::vector<float> readbackData_;
  BlobTracker tracker_;
};

}  // namespace zul
