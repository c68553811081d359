#include "tools/host/image.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace zulhost {
namespace {

Image Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  Image img(w, h);
  for (size_t i = 0; i < img.rgba.size(); i += 4) {
    img.rgba[i] = r;
    img.rgba[i + 1] = g;
    img.rgba[i + 2] = b;
    img.rgba[i + 3] = a;
  }
  return img;
}

TEST(FramePattern, ExpandsTheOneIntegerConversion) {
  struct Case {
    const char* pattern;
    int index;
    const char* want;
  } cases[] = {
      {"out/frame_%04d.png", 7, "out/frame_0007.png"},
      {"out/frame_%04d.png", 12345, "out/frame_12345.png"},
      {"f_%d.png", 12, "f_12.png"},
      {"f_%3d.png", 5, "f_  5.png"},
      {"100%%_%03i.png", 5, "100%_005.png"},
      {"%05d_%%.png", -3, "-0003_%.png"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(IsFramePattern(c.pattern)) << c.pattern;
    EXPECT_EQ(ExpandFramePattern(c.pattern, c.index), c.want) << c.pattern;
  }
  for (const char* notPattern : {"a.png", "a_%s.png", "a_%d_%d.png", "a_%%d.png", "a_%"}) {
    EXPECT_FALSE(IsFramePattern(notPattern)) << notPattern;
  }
}

TEST(ContactSheet, LaysOutAndPlacesTiles) {
  const SheetLayout l = LayoutContactSheet(10, 640, 360, 4, 320, 4);
  EXPECT_EQ(l.columns, 4);
  EXPECT_EQ(l.rows, 3);
  EXPECT_EQ(l.tileWidth, 320);
  EXPECT_EQ(l.tileHeight, 180);
  EXPECT_EQ(l.width, 4 * 320 + 5 * 4);
  EXPECT_EQ(l.height, 3 * 180 + 4 * 4);
  // Fewer frames than columns: one row just wide enough; small frames are not enlarged.
  const SheetLayout few = LayoutContactSheet(2, 100, 50, 4, 320, 2);
  EXPECT_EQ(few.columns, 2);
  EXPECT_EQ(few.rows, 1);
  EXPECT_EQ(few.tileWidth, 100);

  EXPECT_EQ(ContactSheetStride(30, 16), 2);
  EXPECT_EQ(ContactSheetStride(10, 16), 1);
  EXPECT_EQ(ContactSheetStride(33, 16), 3);

  // Three opaque frames of different colours on a 2-column grid: each lands in its own cell,
  // row by row, and the fourth cell stays background.
  const SheetLayout grid = LayoutContactSheet(3, 40, 20, 2, 20, 2);
  ContactSheet sheet(grid);
  sheet.Add(Solid(40, 20, 255, 0, 0, 255));
  sheet.Add(Solid(40, 20, 0, 255, 0, 255));
  sheet.Add(Solid(40, 20, 0, 0, 255, 255));
  sheet.Add(Solid(40, 20, 255, 255, 255, 255));  // past the grid: ignored
  EXPECT_EQ(sheet.count(), 3);
  const Image out = sheet.Compose();
  ASSERT_EQ(out.width, 2 * 20 + 3 * 2);
  ASSERT_EQ(out.height, 2 * 10 + 3 * 2);
  auto at = [&](int x, int y) {
    const uint8_t* p = out.Pixel(x, y);
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  EXPECT_EQ(at(2 + 10, 2 + 5), (std::vector<int>{255, 0, 0, 255}));
  EXPECT_EQ(at(2 + 20 + 2 + 10, 2 + 5), (std::vector<int>{0, 255, 0, 255}));
  EXPECT_EQ(at(2 + 10, 2 + 10 + 2 + 5), (std::vector<int>{0, 0, 255, 255}));
  const std::vector<int> empty = at(2 + 20 + 2 + 10, 2 + 10 + 2 + 5);
  EXPECT_EQ(empty, at(0, 0));  // background, like the gaps
}

TEST(Resize, AveragesWhenShrinkingAndKeepsFlatAreasFlat) {
  // A 4x2 picture of alternating black and white columns shrinks to uniform grey.
  Image stripes(4, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint8_t* p = stripes.Pixel(x, y);
      p[0] = p[1] = p[2] = p[3] = (x % 2) ? 255 : 0;
    }
  }
  const Image half = Resize(stripes, 2, 1);
  for (size_t i = 0; i < half.rgba.size(); ++i) EXPECT_EQ(half.rgba[i], 128) << i;

  const Image flat = Resize(Solid(3, 3, 10, 20, 30, 40), 7, 5);
  for (size_t i = 0; i < flat.rgba.size(); i += 4) {
    EXPECT_EQ(flat.rgba[i], 10);
    EXPECT_EQ(flat.rgba[i + 3], 40);
  }
}

TEST(Alpha, PremultiplyRoundTripStaysWithinRounding) {
  Image img(256, 1);
  for (int a = 0; a < 256; ++a) {
    uint8_t* p = img.Pixel(a, 0);
    p[0] = 200;
    p[1] = 17;
    p[2] = 255;
    p[3] = static_cast<uint8_t>(a);
  }
  Image pm = img;
  Premultiply(&pm);
  EXPECT_EQ(pm.Pixel(0, 0)[0], 0);      // transparent is black
  EXPECT_EQ(pm.Pixel(255, 0)[0], 200);  // opaque is unchanged
  EXPECT_EQ(pm.Pixel(128, 0)[0], 100);  // 200 * 128 / 255 = 100.4
  Image back = pm;
  Unpremultiply(&back);
  Image again = back;
  Premultiply(&again);
  // Straight colour cannot be recovered at low alpha, but premultiplied values survive.
  EXPECT_EQ(again.rgba, pm.rgba);
}

TEST(CompareImages, CountsPixelsOverTheThreshold) {
  const Image a = Solid(10, 10, 50, 50, 50, 255);
  Image b = a;
  b.Pixel(3, 4)[1] = 55;   // 5 levels off
  b.Pixel(7, 7)[3] = 253;  // 2 levels off
  const ImageDiff d = CompareImages(a, b, 3);
  EXPECT_TRUE(d.sameSize);
  EXPECT_EQ(d.maxAbs, 5);
  EXPECT_EQ(d.pixelsOver, 1);
  EXPECT_DOUBLE_EQ(d.fractionOver, 0.01);
  EXPECT_FALSE(CompareImages(a, Solid(10, 9, 0, 0, 0, 0), 3).sameSize);
}

}  // namespace
}  // namespace zulhost

namespace zulhost {
namespace {

// A PNG sequence's frames carry its rate in a text chunk that other readers skip: the picture
// reads back unchanged, and a file without the chunk has no rate.
TEST(PngText, TheRateChunkReadsBackAndLeavesThePictureAlone) {
  Image img(5, 3);
  for (size_t i = 0; i < img.rgba.size(); ++i) img.rgba[i] = static_cast<uint8_t>(i * 7);
  const std::string dir = ::testing::TempDir();
  const std::string with = dir + "zul_png_text.png", without = dir + "zul_png_plain.png";
  std::string error;
  ASSERT_TRUE(WritePng(with, img, kPngRateKey, "30000/1001", &error)) << error;
  ASSERT_TRUE(WritePng(without, img, &error)) << error;
  std::string rate;
  EXPECT_TRUE(ReadPngText(with, kPngRateKey, &rate));
  EXPECT_EQ(rate, "30000/1001");
  EXPECT_FALSE(ReadPngText(with, "Author", &rate));
  EXPECT_FALSE(ReadPngText(without, kPngRateKey, &rate));
  EXPECT_FALSE(ReadPngText(dir + "zul_no_such.png", kPngRateKey, &rate));
  Image back;
  ASSERT_TRUE(ReadPng(with, &back, &error)) << error;
  EXPECT_EQ(back.rgba, img.rgba);
  std::remove(with.c_str());
  std::remove(without.c_str());
}

}  // namespace
}  // namespace zulhost
