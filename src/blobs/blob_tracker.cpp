#include "blobs/blob_tracker.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace zul {

namespace {

constexpr float kMatchDistance = 0.12f;  // a detection this far from a track or farther never matches
constexpr int kMinRegionCells = 3;       // smaller regions are noise
constexpr int32_t kMaxMisses = 3;        // misses before a track starts fading out
constexpr float kFadeRate = 0.2f;
constexpr float kRemoveAlpha = 0.02f;
constexpr float kUpdateSeconds = 1.0f / 60.0f;

// Detections to keep: value rounded half up, clamped to 1..16; NaN counts as the default 8.
int KeptCount(float maxBlobs) {
  if (std::isnan(maxBlobs)) maxBlobs = 8.0f;
  const float r = maxBlobs + 0.5f;
  if (!(r >= 1.0f)) return 1;
  if (r >= static_cast<float>(BlobTracker::kMaxTracks)) return BlobTracker::kMaxTracks;
  return static_cast<int>(r);
}

// Sort key: larger area first, then scan order. The bits of a positive float grow with its value.
uint64_t AreaOrderKey(float area, std::size_t index) {
  uint32_t bits = 0;
  std::memcpy(&bits, &area, sizeof bits);
  return (static_cast<uint64_t>(~bits) << 32) | static_cast<uint64_t>(index);
}

}  // namespace

BlobTracker::BlobTracker() {
  detections_.reserve(kMaxTracks);
  tracks_.reserve(kMaxTracks);
}

void BlobTracker::Extract(const float* data, int w, int h, int channel, float threshold,
                          float maxBlobs, float blobSmooth) {
  BuildGrid(data, w, h, channel, threshold);
  FindRegions();
  KeepLargest(maxBlobs);
  Update(blobSmooth);
}

void BlobTracker::BuildGrid(const float* data, int w, int h, int channel, float threshold) {
  cols_ = 0;
  rows_ = 0;
  const bool usable = data != nullptr && w >= kCellSize && h >= kCellSize && channel >= 0 &&
                      channel <= 3;
  // Cell indices are 32-bit; a field too large for them would also be far beyond any copy.
  if (usable && static_cast<int64_t>(w / kCellSize) * (h / kCellSize) <=
                    std::numeric_limits<int32_t>::max()) {
    cols_ = w / kCellSize;
    rows_ = h / kCellSize;
  }
  const std::size_t cellCount = static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_);
  cells_.assign(cellCount, 0);
  // A NaN threshold compares false everywhere, so the grid stays off.
  const std::size_t stride = static_cast<std::size_t>(w) * 4;  // floats per pixel row
  for (int row = 0; row < rows_; ++row) {
    const float* rowBase =
        data + static_cast<std::size_t>(row) * kCellSize * stride + static_cast<std::size_t>(channel);
    uint8_t* out = cells_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(cols_);
    for (int col = 0; col < cols_; ++col) {
      const float* p = rowBase + static_cast<std::size_t>(col) * kCellSize * 4;
      float sum = 0.0f;
      for (int y = 0; y < kCellSize; ++y, p += stride) {
        sum += p[0];
        sum += p[4];
        sum += p[8];
        sum += p[12];
      }
      out[col] = (sum / 16.0f > threshold) ? 1 : 0;
    }
  }
}

void BlobTracker::FindRegions() {
  const int32_t cellCount = cols_ * rows_;
  marks_.assign(static_cast<std::size_t>(cellCount), 0);
  found_.clear();
  const float fc = static_cast<float>(cols_);
  const float fr = static_cast<float>(rows_);
  const float fn = static_cast<float>(cellCount);
  for (int32_t seed = 0; seed < cellCount; ++seed) {
    if (cells_[seed] == 0 || marks_[seed] != 0) continue;
    // Explicit stack: one region may cover the whole grid, too deep for recursion.
    stack_.clear();
    stack_.push_back(seed);
    marks_[seed] = 1;
    int count = 0;
    int minC = cols_, maxC = -1, minR = rows_, maxR = -1;
    while (!stack_.empty()) {
      const int32_t k = stack_.back();
      stack_.pop_back();
      ++count;
      const int col = k % cols_;
      const int row = k / cols_;
      minC = std::min(minC, col);
      maxC = std::max(maxC, col);
      minR = std::min(minR, row);
      maxR = std::max(maxR, row);
      const auto visit = [this](int32_t n) {
        if (cells_[n] != 0 && marks_[n] == 0) {
          marks_[n] = 1;
          stack_.push_back(n);
        }
      };
      if (col > 0) visit(k - 1);
      if (col < cols_ - 1) visit(k + 1);
      if (row > 0) visit(k - cols_);
      if (row < rows_ - 1) visit(k + cols_);
    }
    if (count >= kMinRegionCells) {
      found_.push_back(Detection{static_cast<float>(minC) / fc, static_cast<float>(minR) / fr,
                                 static_cast<float>(maxC + 1) / fc,
                                 static_cast<float>(maxR + 1) / fr,
                                 static_cast<float>(count) / fn});
    }
  }
}

void BlobTracker::KeepLargest(float maxBlobs) {
  order_.clear();
  for (std::size_t i = 0; i < found_.size(); ++i) order_.push_back(AreaOrderKey(found_[i].area, i));
  const std::size_t kept = std::min(order_.size(), static_cast<std::size_t>(KeptCount(maxBlobs)));
  // Keys are unique and carry the scan index, so equal areas keep their scan order.
  std::partial_sort(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(kept), order_.end());
  detections_.clear();
  for (std::size_t i = 0; i < kept; ++i) detections_.push_back(found_[order_[i] & 0xFFFFFFFFu]);
}

void BlobTracker::Update(float blobSmooth) {
  // Non-finite smoothing counts as the default 0.5, so boxes never turn into NaN.
  if (!std::isfinite(blobSmooth)) blobSmooth = 0.5f;

  // Greedy matching, oldest track first; the detection list never holds more than 16.
  bool claimed[kMaxTracks] = {};
  const std::size_t detCount = detections_.size();
  for (Track& t : tracks_) {
    const float tx = (t.target[0] + t.target[2]) * 0.5f;
    const float ty = (t.target[1] + t.target[3]) * 0.5f;
    float best = kMatchDistance;
    std::size_t match = detCount;
    for (std::size_t j = 0; j < detCount; ++j) {
      if (claimed[j]) continue;
      const Detection& d = detections_[j];
      const float dx = (d.x0 + d.x1) * 0.5f - tx;
      const float dy = (d.y0 + d.y1) * 0.5f - ty;
      const float dist = std::sqrt(dx * dx + dy * dy);
      if (dist < best) {
        best = dist;
        match = j;
      }
    }
    if (match < detCount) {
      const Detection& d = detections_[match];
      t.target[0] = d.x0;
      t.target[1] = d.y0;
      t.target[2] = d.x1;
      t.target[3] = d.y1;
      t.area = d.area;
      t.misses = 0;
      claimed[match] = true;
    } else {
      ++t.misses;
    }
  }

  for (std::size_t j = 0; j < detCount; ++j) {
    if (claimed[j] || tracks_.size() >= static_cast<std::size_t>(kMaxTracks)) continue;
    const Detection& d = detections_[j];
    Track t{{d.x0, d.y0, d.x1, d.y1}, {d.x0, d.y0, d.x1, d.y1}, 0.0f, d.area, 0.0f, nextId_++, 0};
    tracks_.push_back(t);
  }

  const float k = 0.7f - 0.62f * blobSmooth;
  for (Track& t : tracks_) {
    for (int i = 0; i < 4; ++i) t.cur[i] += (t.target[i] - t.cur[i]) * k;
    const float goal = t.misses <= kMaxMisses ? 1.0f : 0.0f;
    t.alpha += (goal - t.alpha) * kFadeRate;
    t.age += kUpdateSeconds;
  }

  tracks_.erase(std::remove_if(tracks_.begin(), tracks_.end(),
                               [](const Track& t) {
                                 return t.misses > kMaxMisses && t.alpha < kRemoveAlpha;
                               }),
                tracks_.end());
}

void BlobTracker::FillUniforms(float box[kMaxTracks][4], float info[kMaxTracks][4],
                               int* count) const {
  std::memset(box, 0, sizeof(float) * kMaxTracks * 4);
  std::memset(info, 0, sizeof(float) * kMaxTracks * 4);
  const std::size_t n = std::min(tracks_.size(), static_cast<std::size_t>(kMaxTracks));
  for (std::size_t i = 0; i < n; ++i) {
    const Track& t = tracks_[i];
    for (int j = 0; j < 4; ++j) box[i][j] = t.cur[j];
    info[i][0] = t.alpha;
    info[i][1] = static_cast<float>(t.id);
    info[i][2] = t.area;
    info[i][3] = t.age;
  }
  if (count != nullptr) *count = static_cast<int>(n);
}

}  // namespace zul
