// CPU pictures for zulhost: RGBA8 images, PNG files, resampling, contact sheets and comparison.
// No GL here. Images are stored with rows top-down, as files hold them; the GL side flips.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zulhost {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes, row 0 at the top

  Image() = default;
  Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
  bool empty() const { return width <= 0 || height <= 0; }
  uint8_t* Pixel(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t* Pixel(int x, int y) const {
    return &rgba[(static_cast<size_t>(y) * width + x) * 4];
  }
};

// PNG holds straight (not premultiplied) alpha; these read and write the bytes as they are.
bool ReadPng(const std::string& path, Image* image, std::string* error);
bool WritePng(const std::string& path, const Image& image, std::string* error);
// The same with a text chunk (tEXt) `key` holding `text`, before the picture data; and the text
// of such a chunk (false when the file has none). zulhost's PNG sequences carry their frame
// rate so.
bool WritePng(const std::string& path, const Image& image, const std::string& key,
              const std::string& text, std::string* error);
bool ReadPngText(const std::string& path, const std::string& key, std::string* text);
// The key under which a PNG sequence's frames hold its rate ("30000/1001", "25").
constexpr const char* kPngRateKey = "Frame rate";

// Conversions between straight and premultiplied alpha, rounding to nearest.
void Premultiply(Image* image);
void Unpremultiply(Image* image);

// Resamples a premultiplied image: area average when shrinking, bilinear when growing.
Image Resize(const Image& src, int width, int height);

// Draws premultiplied `src` over an opaque checkerboard, so transparency shows in a viewer.
Image OverCheckerboard(const Image& src, int cell);

// Expands a printf-style frame pattern ("out/frame_%04d.png") for one frame. A pattern must hold
// exactly one integer conversion (%d, %04d, %5d...); "%%" is a literal percent sign.
bool IsFramePattern(const std::string& pattern);
std::string ExpandFramePattern(const std::string& pattern, int index);

// Contact sheet: a grid of reduced frames in one picture.
struct SheetLayout {
  int count = 0;  // tiles
  int columns = 0;
  int rows = 0;
  int tileWidth = 0;
  int tileHeight = 0;
  int gap = 0;
  int width = 0;  // whole sheet
  int height = 0;
};
// `count` tiles of frames `frameWidth` x `frameHeight`, at most `columns` per row, each tile
// shrunk (keeping the aspect) to at most `maxTileWidth` wide.
SheetLayout LayoutContactSheet(int count, int frameWidth, int frameHeight, int columns,
                               int maxTileWidth, int gap);
// Frames to keep for a sheet of at most `maxTiles` tiles out of `frames` frames: every k-th,
// starting with frame 0.
int ContactSheetStride(int frames, int maxTiles);

class ContactSheet {
 public:
  explicit ContactSheet(const SheetLayout& layout) : layout_(layout) {}
  // Adds the next frame (premultiplied); frames past the grid are ignored.
  void Add(const Image& frame);
  int count() const { return static_cast<int>(tiles_.size()); }
  // The sheet, opaque, with transparent areas of the frames drawn over a checkerboard.
  Image Compose() const;

 private:
  SheetLayout layout_;
  std::vector<Image> tiles_;
};

// Per-channel comparison of two pictures of the same size.
struct ImageDiff {
  bool sameSize = false;
  int maxAbs = 0;             // largest per-channel difference
  long long pixelsOver = 0;   // pixels with some channel differing by more than the threshold
  double fractionOver = 0.0;  // pixelsOver / pixel count
};
ImageDiff CompareImages(const Image& a, const Image& b, int threshold);

}  // namespace zulhost
