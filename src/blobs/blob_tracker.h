// Blob extraction and tracking on the CPU: thresholds a small field copy on a grid of 4 x 4
// pixel cells, finds 4-connected regions, and tracks up to 16 of them from frame to frame.
// No GL here; BlobFX feeds it the readback data and sends FillUniforms' arrays to the shader.
#pragma once

#include <cstdint>
#include <vector>

namespace zul {

// One connected region of the last extraction; box and area in uv of the field (origin
// bottom-left, y up).
struct Detection {
  float x0, y0, x1, y1;  // left, bottom, right, top
  float area;            // region cells / grid cells
};

// A tracked blob. Boxes are (x0, y0, x1, y1).
struct Track {
  float cur[4];     // smoothed box, what the shader sees
  float target[4];  // box of the detection last matched
  float alpha;      // fade 0..1
  float area;       // area of the detection last matched
  float age;        // seconds, counted at 1/60 per update
  int32_t id;       // unique within the tracker, never reused
  int32_t misses;   // consecutive updates without a match
};

class BlobTracker {
 public:
  static constexpr int kMaxTracks = 16;
  static constexpr int kCellSize = 4;

  BlobTracker();

  // Extracts regions from `data` (w * h pixels, 4 floats each, rows from the bottom) in
  // `channel`, keeps the largest round(maxBlobs) of them as the detection list, then runs
  // Update(blobSmooth). Bad input (no data, w or h below 4, channel outside 0..3) gives an
  // empty detection list.
  void Extract(const float* data, int w, int h, int channel, float threshold, float maxBlobs,
               float blobSmooth);

  // One tracking step against the current detection list; runs once per frame.
  void Update(float blobSmooth);

  // Shader data: 16 boxes (current x0, y0, x1, y1) and 16 infos (alpha, id, area, age),
  // zeros past the last track; *count = number of tracks.
  void FillUniforms(float box[kMaxTracks][4], float info[kMaxTracks][4], int* count) const;

  const std::vector<Detection>& detections() const { return detections_; }
  const std::vector<Track>& tracks() const { return tracks_; }
  int nextId() const { return nextId_; }

 private:
  void BuildGrid(const float* data, int w, int h, int channel, float threshold);
  void FindRegions();
  void KeepLargest(float maxBlobs);

  std::vector<Detection> detections_;  // decreasing area, at most 16
  std::vector<uint8_t> cells_;         // 1 = on, index row * cols + col, row 0 at the bottom
  std::vector<int32_t> marks_;         // 1 = already in a region
  std::vector<int32_t> stack_;         // region growing, reused for every region
  std::vector<Detection> found_;       // all regions of this extraction, in scan order
  std::vector<uint64_t> order_;        // sort keys into found_
  std::vector<Track> tracks_;          // creation order, at most 16
  int cols_ = 0;
  int rows_ = 0;
  int32_t nextId_ = 1;
};

}  // namespace zul
