#include "tools/host/fft.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zulhost {
namespace {

// A pure tone lands in the band that holds its frequency, and nowhere else.
TEST(Spectrum, ATonePeaksInItsBand) {
  const size_t bins = 8;  // 2756 Hz each at 44.1 kHz
  struct Case {
    double hz;
    size_t band;
  } cases[] = {{1000.0, 0}, {7000.0, 2}, {20000.0, 7}};
  for (const Case& c : cases) {
    std::vector<float> tone(kAudioRate);
    for (size_t n = 0; n < tone.size(); ++n) {
      tone[n] = 0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979 * c.hz * n / kAudioRate));
    }
    const std::vector<float> s = BandSpectrum(tone, kAudioRate / 2, bins, kAudioRate);
    for (size_t b = 0; b < bins; ++b) {
      if (b == c.band) {
        EXPECT_GT(s[b], 0.05f) << c.hz << " Hz, band " << b;
      } else {
        EXPECT_LT(s[b], 0.5f * s[c.band]) << c.hz << " Hz, band " << b;
      }
    }
  }
  const std::vector<float> silence(kAudioRate, 0.0f);
  for (float v : BandSpectrum(silence, 1000, bins, kAudioRate)) EXPECT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace zulhost
