// What a host feeds a buffer parameter whose usage is FFT: a spectrum, one bin per element, low
// frequencies first, every frame, with SET_SAMPLERATE once. zulhost takes the spectrum of the
// input's audio track when it has one (decoded by ffmpeg), else a steady test spectrum.
#pragma once

#include <string>
#include <vector>

#include "tools/host/instance.h"

namespace zulhost {

// The sample rate zulhost decodes audio at and announces.
constexpr int kAudioRate = 44100;

// A steady spectrum that falls from 1 in the lowest bin towards 0 in the highest.
std::vector<float> TestSpectrum(size_t bins);

// Magnitudes (0..1) of `bins` bands from 0 to half the sample rate, from a window of mono
// samples (-1..1) centred on sample `at`; silence outside the samples.
std::vector<float> BandSpectrum(const std::vector<float>& samples, long long at, size_t bins,
                                int rate);

// The input's audio as mono floats at `rate`, its first `duration` seconds (all of it when
// duration is 0); false (and no samples) when it has no audio track or is no file ffmpeg reads.
bool DecodeAudio(const std::string& input, int rate, double duration, std::vector<float>* samples);

class SpectrumFeed {
 public:
  // Finds the instance's FFT buffers. With any, decodes the input's audio (its first `duration`
  // seconds, all of it when 0), which plays from host time `start` as the input's pictures do,
  // and sends SET_SAMPLERATE; *log says which spectrum each buffer gets (empty when none).
  void Start(Instance* instance, const std::string& input, double start, double duration,
             std::string* log);
  // The spectrum at host time `seconds` into every FFT buffer.
  bool Send(Instance* instance, double seconds, std::string* error);

 private:
  struct Buffer {
    uint32_t index;
    uint32_t size;
    std::string name;
  };
  std::vector<Buffer> buffers_;
  std::vector<float> samples_;
  double start_ = 0.0;  // the host time of samples_[0], the input's first frame
};

}  // namespace zulhost
