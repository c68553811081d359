// Zul Alpha's matte passes counted, not timed: passes, fragments and texel fetches per frame at
// its default setting for outputs from 720p to 4K, with the output pass's share apart, so that
// what grows with the output shows. What a hardware GPU pays follows the fetches (a mid-range
// GPU does about 100 G texel fetches a second). The network's own counts are the segmenter's.
//   zul_bench_alpha_counts [--mask WxH]
#include <cstdio>
#include <cstring>

#include "alpha/alpha_controls.h"

int main(int argc, char** argv) {
  int maskW = 256, maskH = 256;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--mask") && i + 1 < argc &&
        std::sscanf(argv[i + 1], "%dx%d", &maskW, &maskH) == 2 && maskW > 0 && maskH > 0) {
      ++i;
    } else {
      std::fprintf(stderr, "usage: zul_bench_alpha_counts [--mask WxH]\n");
      return 2;
    }
  }
  const zul::alpha::AlphaControls defaults;
  const int sizes[][2] = {{1280, 720}, {1920, 1080}, {3840, 2160}};
  std::printf("Zul Alpha's matte passes at the defaults, mask %dx%d\n", maskW, maskH);
  std::printf("%-10s %7s %12s %14s %14s %14s\n", "output", "passes", "fragments", "fetches",
              "output pass", "the rest");
  for (const auto& s : sizes) {
    const zul::alpha::MatteWork w = zul::alpha::MatteWorkFor(defaults, maskW, maskH, s[0], s[1]);
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", s[0], s[1]);
    std::printf("%-10s %7d %12lld %14lld %14lld %14lld\n", size, w.passes,
                static_cast<long long>(w.fragments), static_cast<long long>(w.fetches),
                static_cast<long long>(w.outputFetches),
                static_cast<long long>(w.fetches - w.outputFetches));
  }
  return 0;
}
