/*
 * Turns a track of mono samples into one magnitude per band and writes the result into a plug-in's
 * FFT buffers. SpectrumFeed::Start must run first: it collects the buffers, announces the sample
 * rate and decodes the audio through an ffmpeg pipe. Send then computes a spectrum for the asked
 * host time and pushes it bin by bin. An empty samples_ is the shared signal that there is no
 * audio, and it switches Send to the test spectrum.
 */
#include "tools/host/fft.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/host/files.h"
#include "tools/host/media.h"

namespace zulhost {

// Four bins give 1, 0.75, 0.5, 0.25: the last bin stays above 0.
std::vector<float> TestSpectrum(size_t bins) {
  std::vector<float> out(bins);
  for (size_t k = 0; k < bins; ++k)
    out[k] = 1.0f - static_cast<float>(k) / static_cast<float>(bins);
  return out;
}

// A plain DFT over a 1024-sample Hann window, folded into bands. bins must be at least 1, because
// bins - 1 is the upper clamp; Start keeps empty buffers out.
std::vector<float> BandSpectrum(const std::vector<float>& samples, long long at, size_t bins,
                                int rate) {
  (void)rate;  // the bands split 0 .. rate / 2 evenly, whatever the rate
  constexpr int kWindow = 1024;
  const double pi = 3.14159265358979323846;
  std::vector<double> windowed(kWindow), cosine(kWindow), sine(kWindow);
  double weight = 0.0;
  for (int n = 0; n < kWindow; ++n) {
    const double hann = 0.5 - 0.5 * std::cos(2.0 * pi * n / (kWindow - 1));
    // Signed on purpose: with at = 0 the first 512 positions are negative and read as silence.
    const long long i = at - kWindow / 2 + n;
    const double x = i >= 0 && i < static_cast<long long>(samples.size())
                         ? samples[static_cast<size_t>(i)]
                         : 0.0;
    windowed[static_cast<size_t>(n)] = hann * x;
    weight += hann;
    cosine[static_cast<size_t>(n)] = std::cos(2.0 * pi * n / kWindow);
    sine[static_cast<size_t>(n)] = std::sin(2.0 * pi * n / kWindow);
  }
  // Each band's loudest partial: the largest DFT magnitude among the window's frequencies in
  // it, scaled so that a sine of amplitude A reads about A.
  std::vector<float> out(bins, 0.0f);
  const size_t half = kWindow / 2;
  for (size_t k = 0; k < half; ++k) {
    double re = 0.0, im = 0.0;
    for (size_t n = 0; n < static_cast<size_t>(kWindow); ++n) {
      // Cosine and sine repeat after 1024 steps, so one table serves all frequencies: k = 3, n =
      // 500 gives 1500, entry 476.
      const size_t m = (k * n) % kWindow;
      re += windowed[n] * cosine[m];
      im -= windowed[n] * sine[m];
    }
    const float magnitude = static_cast<float>(std::min(1.0, 2.0 * std::hypot(re, im) / weight));
    // At 44100 Hz a 7000 Hz tone peaks near k = 162; with 8 bins, 162 * 8 / 512 is band 2.
    const size_t band = std::min(bins - 1, k * bins / half);
    out[band] = std::max(out[band], magnitude);
  }
  return out;
}

// Success means that samples arrived; the exit status of ffmpeg is not consulted. Input not
// classified as Video is refused before a process starts.
bool DecodeAudio(const std::string& input, int rate, double duration, std::vector<float>* samples) {
  samples->clear();
  if (ClassifyMedia(input) != MediaKind::Video) return false;
  std::string command =
      "ffmpeg -nostdin -v quiet -i " + ShellQuote(input) + " -vn -ac 1 -ar " + std::to_string(rate);
  if (duration > 0.0) {
    char span[64];
    std::snprintf(span, sizeof span, " -t %.6f", duration);
    command += span;
  }
  // Raw 32-bit little-endian floats on standard output, which the loop below reads straight into
  // float.
  command += " -f f32le -";
  FILE* pipe = OpenPipe(command, false);
  if (pipe == nullptr) return false;
  float buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, sizeof(float), 4096, pipe)) > 0) {
    samples->insert(samples->end(), buffer, buffer + n);
  }
  ClosePipe(pipe);
  return !samples->empty();
}

// Call it once per object, since buffers_ is appended to.
void SpectrumFeed::Start(Instance* instance, const std::string& input, double start,
                         double duration, std::string* log) {
  for (const ParameterInfo& p : instance->Parameters()) {
    if (p.type == ff::kParamBuffer && p.usage == ff::kUsageFFT && p.bufferSize > 0) {
      buffers_.push_back({p.index, p.bufferSize, p.name});
    }
  }
  if (buffers_.empty()) return;
  instance->library().SetSampleRate(instance->handle(), kAudioRate);
  // A window's worth more at the end, for the last frame's spectrum.
  start_ = start;
  // 0 has to stay 0 because it asks for the whole track. The extra 0.1 s is 4410 samples, more
  // than the 512 a window reaches past its centre.
  const bool audio =
      DecodeAudio(input, kAudioRate, duration > 0.0 ? duration + 0.1 : 0.0, &samples_);
  for (const Buffer& b : buffers_) {
    *log += (log->empty() ? "" : "\n") + b.name + " (FFT, " + std::to_string(b.size) +
            " bins, sample rate " + std::to_string(kAudioRate) + "): " +
            (audio ? "the spectrum of " + input + "'s audio"
                   : "a steady test spectrum (" + input + " has no audio track)");
  }
}

bool SpectrumFeed::Send(Instance* instance, double seconds, std::string* error) {
  for (const Buffer& b : buffers_) {
    const std::vector<float> bins =
        samples_.empty() ? TestSpectrum(b.size)
                         : BandSpectrum(samples_, std::llround((seconds - start_) * kAudioRate),
                                        b.size, kAudioRate);
    for (uint32_t e = 0; e < b.size; ++e) {
      // Stops at the first refused bin; bins before it have already been written.
      if (!instance->library().SetParameterElementValue(instance->handle(), b.index, e, bins[e])) {
        *error = b.name + ": SET_PARAMETER_ELEMENT_VALUE failed for bin " + std::to_string(e);
        return false;
      }
    }
  }
  return true;
}

}  // namespace zulhost
