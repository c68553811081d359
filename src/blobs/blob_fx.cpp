/*
 * Keeps at most one GPU readback in flight: each frame polls the pending fence, hands a landed
 * copy to the tracker or else advances the existing tracks, then issues a new copy if the slot is
 * free. The fence doubles as the slot's state, null meaning that the buffer may be refilled. Size,
 * channel and frame number are stored with each copy because the field or the parameters may
 * change before it is read. The tracker's result goes out later as uniforms.
 */
#include "blobs/blob_fx.h"

#include <cstring>

#include "diagnostics/readback_frames.h"
#include "kit/gl_errors.h"
#include "kit/gl_state.h"
#include "kit/scoped.h"

namespace zul {

BlobSourceChoice ChooseBlobSource(float blobSource, float scope) {
  // Adding 0.5 before truncation rounds to the nearest choice: 1.4 becomes 1.9, then 1.
  int index = static_cast<int>(blobSource + 0.5f);
  if (!(index >= 0 && index <= 2)) index = 0;  // NaN or out of range: "Motion"
  if (index == 2 && scope < 0.5f) index = 0;
  return BlobSourceChoice{index, index == 1 ? 3 : 0};
}

BlobFX::BlobFX() { EnableMotion(); }

// Memory only; the clean hook released the buffer and the fence.
BlobFX::~BlobFX() = default;

const BlobFX::BlobParams& BlobFX::Handles() {
  if (!handlesFound_) {
    const kit::ParamList& p = Params();
    handles_.source = FindParam(p, "Blob_Source", 0.0f);
    handles_.threshold = FindParam(p, "Threshold", 0.5f);
    handles_.maxBlobs = FindParam(p, "Max_Blobs", 8.0f);
    handles_.smooth = FindParam(p, "Blob_Smooth", 0.5f);
    handles_.scope = FindParam(p, "Scope", 1.0f);
    handlesFound_ = true;
  }
  return handles_;
}

void BlobFX::UpdateTracks() { tracker_.Update(Handles().smooth.Read(Params())); }

void BlobFX::OnAfterFields(const Fields& fields) {
  const Size field = fields.size;
  // An empty field leaves the pending copy, the tracks and the frame counter untouched.
  if (field.width < 1 || field.height < 1) return;
  ++hookFrames_;
  const BlobParams& h = Handles();
  const BlobSourceChoice choice = ChooseBlobSource(h.source.Read(Params()), h.scope.Read(Params()));

  GLint savedPack = 0;
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &savedPack);

  if (readbackFence_ != nullptr) {
    // Timeout 0 makes this a poll. The flush bit submits the fence command, which might otherwise
    // stay queued and never signal.
    const GLenum state = fences_->ClientWait(readbackFence_, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
    if (state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED) {
      // Freed before mapping, so even a failed map lets this frame issue a new copy below.
      fences_->Delete(readbackFence_);
      readbackFence_ = nullptr;
      glBindBuffer(GL_PIXEL_PACK_BUFFER, readbackBuffer_);
      // Read with the size and channel the copy was issued with, whatever the field is now.
      const size_t floats = static_cast<size_t>(copyWidth_) * static_cast<size_t>(copyHeight_) * 4;
      const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0,
                                            static_cast<GLsizeiptr>(floats * sizeof(float)),
                                            GL_MAP_READ_BIT);
      if (mapped != nullptr) {
        readbackData_.resize(floats);
        std::memcpy(readbackData_.data(), mapped, floats * sizeof(float));
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
        // A copy issued in frame 5 and read in frame 6 reports 1.
        diag::ReadbackRead(static_cast<int>(hookFrames_ - copyFrame_));
        tracker_.Extract(readbackData_.data(), copyWidth_, copyHeight_, copyChannel_,
                         h.threshold.Read(Params()), h.maxBlobs.Read(Params()),
                         h.smooth.Read(Params()));
      } else {
        UpdateTracks();
      }
    } else if (state == GL_WAIT_FAILED) {
      fences_->Delete(readbackFence_);
      readbackFence_ = nullptr;
      UpdateTracks();
    } else {
      UpdateTracks();  // not done yet: keep the fence
    }
  } else {
    UpdateTracks();
  }

  // Not an else branch: a fence consumed or failed above is replaced in the same frame. A pending
  // one blocks this, since its copy still owns the only buffer.
  if (readbackFence_ == nullptr) {
    const RenderTarget* source = choice.sourceIndex == 0 ? MotionTarget() : MaskTarget();
    if (source != nullptr && source->Exists()) IssueCopy(*source, choice.channel, field);
  }
  glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(savedPack));
}

void BlobFX::IssueCopy(const RenderTarget& source, int channel, Size field) {
  if (readbackBuffer_ == 0) glGenBuffers(1, &readbackBuffer_);
  if (readbackBuffer_ == 0) return;
  glBindBuffer(GL_PIXEL_PACK_BUFFER, readbackBuffer_);
  // Four floats per texel are 16 bytes, so 480 x 270 needs 2,073,600. Widening first keeps the
  // product out of int.
  const int64_t bytes = static_cast<int64_t>(field.width) * field.height * 16;
  if (readbackBufferSize_ != bytes) {
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_READ);
    if (kit::TookOutOfMemory()) {  // no copy this frame; the next one tries again
      // Zero matches no real size, so the next attempt allocates again; without a fence, nothing
      // tries to map this buffer.
      readbackBufferSize_ = 0;
      return;
    }
    readbackBufferSize_ = bytes;
  }
  {
    kit::ScopedFramebuffer bind(source.fbo);
    // Rows packed tightly from the buffer's start, whatever pack state the host left.
    kit::ScopedPixelStore pack(kit::PixelDirection::kPack, 4, readbackBuffer_);
    // With a pack buffer bound, the null pointer means byte offset 0 in it.
    glReadPixels(0, 0, field.width, field.height, GL_RGBA, GL_FLOAT, nullptr);
  }
  // Must follow the read, so that its signal covers the finished copy.
  readbackFence_ = fences_->Fence(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  copyWidth_ = field.width;
  copyHeight_ = field.height;
  copyChannel_ = channel;
  copyFrame_ = hookFrames_;
}

void BlobFX::OnEffectUniforms(const kit::Shader& mainProgram) {
  float box[16][4];
  float info[16][4];
  int count = 0;
  tracker_.FillUniforms(box, info, &count);
  glUniform4fv(mainProgram.Uniform("blobBox"), 16, &box[0][0]);
  glUniform4fv(mainProgram.Uniform("blobInfo"), 16, &info[0][0]);
  glUniform1i(mainProgram.Uniform("blobCount"), count);
  OnBlobUniforms(mainProgram, box, count, MainAspect());
}

// Nulling the handles lets the first frame after re-initialisation start a fresh copy. The tracker
// is left alone, so tracks and their ids carry on.
void BlobFX::Clean() {
  if (readbackFence_ != nullptr) fences_->Delete(readbackFence_);
  if (readbackBuffer_ != 0) glDeleteBuffers(1, &readbackBuffer_);
  readbackFence_ = nullptr;
  readbackBuffer_ = 0;
  readbackBufferSize_ = 0;
  FXBase::Clean();
}

}  // namespace zul
