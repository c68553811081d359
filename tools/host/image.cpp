/*
 * Moves 8-bit RGBA pictures between PNG files and memory and does the pixel work around them:
 * alpha conversion, resampling, a checkerboard backing, contact sheets and comparison. Reading and
 * writing leave alpha as it is, so a caller that wants to filter or composite runs Premultiply
 * after ReadPng and Unpremultiply before WritePng. A contact sheet starts from a layout; each
 * added frame is shrunk to tile size at once, and Compose later places the tiles. Frame patterns
 * are parsed by one function, used both to recognise and to expand them.
 */
#include "tools/host/image.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_FAILURE_USERMSG
#define STBI_WINDOWS_UTF8  // names are UTF-8 on every platform
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBIW_WINDOWS_UTF8
#include <stb_image_write.h>

#include "tools/host/files.h"

namespace zulhost {
namespace {

// Every row filtered with Sub and a middle compression level: about half the encoding time of
// stb's defaults (which try each filter on each row) for files a few percent larger, since
// frame sequences are written at render speed.
const bool kPngWriteSettings = [] {
  // These are stb's process-wide globals, set during static initialisation; the bool exists only
  // so that the lambda runs then. Both WritePng overloads are affected.
  stbi_write_force_png_filter = 1;
  stbi_write_png_compression_level = 4;
  return true;
}();

}  // namespace

bool ReadPng(const std::string& path, Image* image, std::string* error) {
  int w = 0, h = 0, channels = 0;
  // The final 4 makes stb deliver RGBA whatever the file holds; a picture without alpha comes back
  // with alpha 255.
  stbi_uc* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
  if (!data) {
    // A file that cannot be opened says why in the system's words, not stb's ("can't fopen").
    errno = 0;
    FILE* f = OpenFile(path, "rb");
    if (f == nullptr) {
      *error = path + ": cannot read: " + std::strerror(errno);
      return false;
    }
    // The file opens, so the fault lies in its contents and stb's reason is the useful one.
    std::fclose(f);
    *error = path + ": " + (stbi_failure_reason() ? stbi_failure_reason() : "cannot read");
    return false;
  }
  image->width = w;
  image->height = h;
  image->rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
  stbi_image_free(data);
  return true;
}

bool WritePng(const std::string& path, const Image& image, std::string* error) {
  if (image.empty()) {
    *error = path + ": empty picture";
    return false;
  }
  // Cleared so that the message cannot quote a stale error from some earlier call; if it is still
  // 0 after a failure, no system reason is added.
  errno = 0;
  if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(),
                      image.width * 4)) {
    *error = path + ": cannot write" + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
    return false;
  }
  return true;
}

namespace {

// Most significant byte first, as PNG stores its integers: 0x01020304 goes out as 1, 2, 3, 4.
void PutBigEndian(uint32_t v, std::vector<unsigned char>* out) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<unsigned char>(v >> shift));
}

uint32_t GetBigEndian(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

// stb has no way to add text, so the picture is encoded in memory and a tEXt chunk is spliced in
// right after the header chunk, ahead of the picture data where ReadPngText looks for it.
bool WritePng(const std::string& path, const Image& image, const std::string& key,
              const std::string& text, std::string* error) {
  if (image.empty()) {
    *error = path + ": empty picture";
    return false;
  }
  int length = 0;
  unsigned char* png = stbi_write_png_to_mem(image.rgba.data(), image.width * 4, image.width,
                                             image.height, 4, &length);
  if (!png) {
    *error = path + ": cannot encode";
    return false;
  }
  // The signature (8 bytes) and the header chunk (25), then the text chunk.
  const size_t afterHeader = 33;
  std::vector<unsigned char> chunk;
  // The length counts the key, its zero byte and the text, but neither the chunk type nor the
  // checksum: a key of 4 and a text of 10 bytes give 15.
  PutBigEndian(static_cast<uint32_t>(key.size() + 1 + text.size()), &chunk);
  for (const char* part : {"tEXt", key.c_str()})
    chunk.insert(chunk.end(), part, part + std::strlen(part));
  chunk.push_back(0);
  chunk.insert(chunk.end(), text.begin(), text.end());
  // The checksum covers the type and the data but not the length field, hence the 4 bytes skipped
  // at the front.
  PutBigEndian(stbiw__crc32(chunk.data() + 4, static_cast<int>(chunk.size() - 4)), &chunk);
  errno = 0;
  FILE* f = OpenFile(path, "wb");
  bool ok = f != nullptr && static_cast<size_t>(length) > afterHeader;
  ok = ok && std::fwrite(png, 1, afterHeader, f) == afterHeader &&
       std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size() &&
       std::fwrite(png + afterHeader, 1, length - afterHeader, f) == length - afterHeader;
  // Buffered bytes may reach the disk only here, so a full disk can show up as a failed close. The
  // file is closed even when a write has already failed.
  if (f != nullptr && std::fclose(f) != 0) ok = false;
  STBIW_FREE(png);
  if (!ok) {
    *error = path + ": cannot write" + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
  }
  return ok;
}

// Returns the first matching text. The signature is skipped without being compared, and a missing
// file, a missing key and a truncated chunk all give false with `text` unchanged.
bool ReadPngText(const std::string& path, const std::string& key, std::string* text) {
  FILE* f = OpenFile(path, "rb");
  if (f == nullptr) return false;
  unsigned char head[8];
  bool found = false;
  if (std::fread(head, 1, 8, f) == 8) {
    // Chunks up to the picture data; a text chunk holds "key\0text".
    while (!found && std::fread(head, 1, 8, f) == 8) {
      const uint32_t size = GetBigEndian(head);
      // Text behind the picture data is not looked for. The limit of 1 MiB (1048576 bytes) keeps a
      // nonsense length from causing a huge allocation.
      if (std::memcmp(head + 4, "IDAT", 4) == 0 || size > (1u << 20)) break;
      std::vector<char> data(size);
      // The 4 bytes skipped are the chunk's checksum, which is not verified.
      if (std::fread(data.data(), 1, size, f) != size || std::fseek(f, 4, SEEK_CUR) != 0) break;
      // The comparison includes the key's zero byte, so "ab" does not match a stored "abc"; the
      // size test guarantees that many bytes are there to compare.
      if (std::memcmp(head + 4, "tEXt", 4) == 0 && size > key.size() &&
          std::memcmp(data.data(), key.c_str(), key.size() + 1) == 0) {
        text->assign(data.begin() + static_cast<long>(key.size()) + 1, data.end());
        found = true;
      }
    }
  }
  std::fclose(f);
  return found;
}

// Adding 127 before dividing rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100. Alpha
// 255 leaves a colour unchanged and alpha 0 turns it to 0.
void Premultiply(Image* image) {
  for (size_t i = 0; i + 3 < image->rgba.size(); i += 4) {
    const unsigned a = image->rgba[i + 3];
    for (size_t c = 0; c < 3; ++c) {
      image->rgba[i + c] = static_cast<uint8_t>((image->rgba[i + c] * a + 127u) / 255u);
    }
  }
}

// The reverse is not exact, since premultiplying has dropped precision: 100 at alpha 128 gives
// 25564 / 128 = 199, not 200. Alpha 0 yields black instead of a division by zero, and a colour
// larger than its alpha is held at 255.
void Unpremultiply(Image* image) {
  for (size_t i = 0; i + 3 < image->rgba.size(); i += 4) {
    const unsigned a = image->rgba[i + 3];
    for (size_t c = 0; c < 3; ++c) {
      const unsigned v = a == 0 ? 0u : (image->rgba[i + c] * 255u + a / 2) / a;
      image->rgba[i + c] = static_cast<uint8_t>(std::min(v, 255u));
    }
  }
}

namespace {

// One source coordinate and its share of an output coordinate; the shares of one output add up to
// 1, apart from float rounding.
struct Tap {
  int index;
  float weight;
};

// Per output coordinate, the source taps and weights along one axis.
std::vector<std::vector<Tap>> AxisTaps(int srcN, int dstN) {
  std::vector<std::vector<Tap>> taps(static_cast<size_t>(dstN));
  const double scale = static_cast<double>(srcN) / dstN;
  for (int o = 0; o < dstN; ++o) {
    auto& t = taps[static_cast<size_t>(o)];
    // Shrinking averages by covered length. From 3 to 2 the scale is 1.5, and output 0 spans 0 to
    // 1.5: pixel 0 weighs 1 / 1.5 = 0.667 and pixel 1 weighs 0.333. The test against srcN drops a
    // tap that rounding could put past the end.
    if (scale >= 1.0) {
      const double a = o * scale, b = a + scale;
      for (int i = static_cast<int>(std::floor(a)); i < static_cast<int>(std::ceil(b)); ++i) {
        const double w = std::min(b, i + 1.0) - std::max(a, static_cast<double>(i));
        if (w > 0 && i < srcN) t.push_back({i, static_cast<float>(w / scale)});
      }
    } else {
      // Enlarging blends the two nearest pixel centres. From 2 to 4, output 1 sits at 0.25 and
      // takes 0.75 of pixel 0 and 0.25 of pixel 1. Output 0 sits at -0.25, where clamping sends
      // both taps to pixel 0, so the edge is repeated.
      const double c = (o + 0.5) * scale - 0.5;
      const int i0 = static_cast<int>(std::floor(c));
      const float f = static_cast<float>(c - i0);
      t.push_back({std::clamp(i0, 0, srcN - 1), 1.0f - f});
      t.push_back({std::clamp(i0 + 1, 0, srcN - 1), f});
    }
  }
  return taps;
}

}  // namespace

// Filters all four channels alike, so the source should be premultiplied; otherwise the colour of
// transparent pixels would bleed into their neighbours.
Image Resize(const Image& src, int width, int height) {
  if (src.width == width && src.height == height) return src;
  Image dst(width, height);
  if (src.empty() || dst.empty()) return dst;
  const auto xTaps = AxisTaps(src.width, width);
  const auto yTaps = AxisTaps(src.height, height);
  // Horizontal pass into floats, then vertical pass into bytes.
  std::vector<float> mid(static_cast<size_t>(width) * src.height * 4, 0.0f);
  for (int y = 0; y < src.height; ++y) {
    for (int x = 0; x < width; ++x) {
      float* out = &mid[(static_cast<size_t>(y) * width + x) * 4];
      for (const Tap& t : xTaps[static_cast<size_t>(x)]) {
        const uint8_t* p = src.Pixel(t.index, y);
        for (int c = 0; c < 4; ++c) out[c] += t.weight * p[c];
      }
    }
  }
  // The first pass left `width` columns but still the source's rows. Its floats are rounded only
  // here, so the error of rounding is taken once.
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      float acc[4] = {0, 0, 0, 0};
      for (const Tap& t : yTaps[static_cast<size_t>(y)]) {
        const float* p = &mid[(static_cast<size_t>(t.index) * width + x) * 4];
        for (int c = 0; c < 4; ++c) acc[c] += t.weight * p[c];
      }
      uint8_t* out = dst.Pixel(x, y);
      for (int c = 0; c < 4; ++c) {
        out[c] = static_cast<uint8_t>(std::clamp(std::lround(acc[c]), 0L, 255L));
      }
    }
  }
  return dst;
}

// Expects premultiplied input, hence the source colour is added unscaled: 100 at alpha 128 over
// grey 64 gives 100 + 8255 / 255 = 132. `cell` is a divisor and must not be 0.
Image OverCheckerboard(const Image& src, int cell) {
  Image out(src.width, src.height);
  for (int y = 0; y < src.height; ++y) {
    for (int x = 0; x < src.width; ++x) {
      const unsigned bg = ((x / cell + y / cell) % 2) ? 96u : 64u;
      const uint8_t* s = src.Pixel(x, y);
      uint8_t* d = out.Pixel(x, y);
      const unsigned inv = 255u - s[3];
      for (int c = 0; c < 3; ++c) {
        d[c] = static_cast<uint8_t>(std::min(255u, s[c] + (bg * inv + 127u) / 255u));
      }
      d[3] = 255;
    }
  }
  return out;
}

namespace {

// Finds the one integer conversion of a frame pattern: its start, its length, the field width
// and whether it pads with zeros. Returns false unless there is exactly one.
struct Conversion {
  size_t start = 0, length = 0;
  int width = 0;
  bool zeroPad = false;
};
// Scans the whole pattern even after a match, since a second conversion makes it invalid. `conv`
// is meaningful only when the result is true.
bool FindConversion(const std::string& p, Conversion* conv) {
  int found = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '%') continue;
    // "%%" is a literal percent sign; stepping over both characters keeps the second from being
    // read as the start of a conversion.
    if (i + 1 < p.size() && p[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    Conversion c;
    c.start = i;
    if (j < p.size() && p[j] == '0') {
      c.zeroPad = true;
      ++j;
    }
    while (j < p.size() && p[j] >= '0' && p[j] <= '9') c.width = c.width * 10 + (p[j++] - '0');
    // "%04d" passes with zero padding, width 4 and length 4. A lone percent sign, another letter
    // or a width above 32 rejects the whole pattern, not just this conversion.
    if (j >= p.size() || (p[j] != 'd' && p[j] != 'i' && p[j] != 'u') || c.width > 32) {
      return false;
    }
    c.length = j + 1 - i;
    *conv = c;
    ++found;
    i = j;
  }
  return found == 1;
}

}  // namespace

bool IsFramePattern(const std::string& pattern) {
  Conversion c;
  return FindConversion(pattern, &c);
}

// "f%04d.png" with 7 gives "f0007.png". Text that is not a valid pattern comes back untouched,
// with a "%%" in it still doubled.
std::string ExpandFramePattern(const std::string& pattern, int index) {
  Conversion c;
  if (!FindConversion(pattern, &c)) return pattern;
  std::string number = std::to_string(index < 0 ? -index : index);
  const size_t width = static_cast<size_t>(c.width);
  const size_t sign = index < 0 ? 1 : 0;
  // The minus sign counts towards the width and stands before the zeros, as in printf: -7 at width
  // 4 becomes "-007".
  if (c.zeroPad && number.size() + sign < width) {
    number.insert(0, width - number.size() - sign, '0');
  }
  if (index < 0) number.insert(0, "-");
  if (number.size() < width) number.insert(0, width - number.size(), ' ');
  // Literal "%%" before and after the conversion become single percent signs.
  auto unescape = [](const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      out += s[i];
      if (s[i] == '%' && i + 1 < s.size() && s[i + 1] == '%') ++i;
    }
    return out;
  };
  return unescape(pattern.substr(0, c.start)) + number +
         unescape(pattern.substr(c.start + c.length));
}

// Ten 1920x1080 frames in 4 columns, tiles at most 320 wide and a gap of 8, give 3 rows of 320x180
// tiles and a sheet of 4 * 320 + 5 * 8 = 1320 by 3 * 180 + 4 * 8 = 572. Frames are never enlarged,
// and a count or frame side of zero or less returns the default layout.
SheetLayout LayoutContactSheet(int count, int frameWidth, int frameHeight, int columns,
                               int maxTileWidth, int gap) {
  SheetLayout l;
  if (count <= 0 || frameWidth <= 0 || frameHeight <= 0) return l;
  l.count = count;
  l.columns = std::max(1, std::min(columns, count));
  l.rows = (count + l.columns - 1) / l.columns;
  l.tileWidth = std::max(1, std::min(frameWidth, maxTileWidth));
  l.tileHeight = std::max(1, static_cast<int>(std::lround(static_cast<double>(frameHeight) *
                                                          l.tileWidth / frameWidth)));
  l.gap = std::max(0, gap);
  l.width = l.columns * l.tileWidth + (l.columns + 1) * l.gap;
  l.height = l.rows * l.tileHeight + (l.rows + 1) * l.gap;
  return l;
}

// Rounds up so that taking every stride-th frame cannot exceed the tiles: 100 frames and 12 tiles
// give 9, which picks frames 0, 9, ... 99, exactly 12.
int ContactSheetStride(int frames, int maxTiles) {
  if (frames <= 0 || maxTiles <= 0) return 1;
  return std::max(1, (frames + maxTiles - 1) / maxTiles);
}

void ContactSheet::Add(const Image& frame) {
  // Frames beyond the planned count are dropped, as Compose would place them outside the sheet.
  if (count() >= layout_.count) return;
  tiles_.push_back(Resize(frame, layout_.tileWidth, layout_.tileHeight));
}

Image ContactSheet::Compose() const {
  Image sheet(layout_.width, layout_.height);
  for (size_t i = 0; i < sheet.rgba.size(); i += 4) {
    sheet.rgba[i] = sheet.rgba[i + 1] = sheet.rgba[i + 2] = 24;
    sheet.rgba[i + 3] = 255;
  }
  for (int i = 0; i < count(); ++i) {
    const Image tile = OverCheckerboard(tiles_[static_cast<size_t>(i)], 8);
    // A gap precedes each column and row. With 4 columns, 320x180 tiles and a gap of 8, tile 5 is
    // in column 1 of row 1 and starts at x = 8 + 328 = 336, y = 8 + 188 = 196.
    const int x0 = layout_.gap + (i % layout_.columns) * (layout_.tileWidth + layout_.gap);
    const int y0 = layout_.gap + (i / layout_.columns) * (layout_.tileHeight + layout_.gap);
    for (int y = 0; y < tile.height; ++y) {
      std::memcpy(sheet.Pixel(x0, y0 + y), tile.Pixel(0, y), static_cast<size_t>(tile.width) * 4);
    }
  }
  return sheet;
}

// Check sameSize before the other results: for pictures of different sizes, or empty ones, they
// keep their defaults and say nothing about likeness.
ImageDiff CompareImages(const Image& a, const Image& b, int threshold) {
  ImageDiff d;
  d.sameSize = a.width == b.width && a.height == b.height && !a.empty();
  if (!d.sameSize) return d;
  const size_t pixels = static_cast<size_t>(a.width) * a.height;
  for (size_t p = 0; p < pixels; ++p) {
    int worst = 0;
    for (size_t c = 0; c < 4; ++c) {
      worst = std::max(worst, std::abs(a.rgba[p * 4 + c] - b.rgba[p * 4 + c]));
    }
    d.maxAbs = std::max(d.maxAbs, worst);
    // A pixel counts once, by its worst channel, and only when strictly above the threshold:
    // differences of 1, 0, 3, 0 count at threshold 2 but not at 3.
    if (worst > threshold) ++d.pixelsOver;
  }
  d.fractionOver = static_cast<double>(d.pixelsOver) / static_cast<double>(pixels);
  return d;
}

}  // namespace zulhost
