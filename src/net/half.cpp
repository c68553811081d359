#include "net/half.h"

#include <cmath>
#include <cstring>

namespace zul::net {

float HalfToFloat(uint16_t half) {
  const float sign = (half & 0x8000) ? -1.0f : 1.0f;
  const int exponent = (half >> 10) & 0x1f;
  const int mantissa = half & 0x3ff;
  if (exponent == 0x1f) {
    return mantissa ? std::nanf("") : sign * HUGE_VALF;
  }
  if (exponent == 0) return sign * std::ldexp(static_cast<float>(mantissa), -24);
  return sign * std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
}

uint16_t FloatToHalf(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
  const uint32_t magnitude = bits & 0x7fffffff;
  if (magnitude > 0x7f800000) return static_cast<uint16_t>(sign | 0x7e00);   // NaN
  if (magnitude >= 0x477ff000) return static_cast<uint16_t>(sign | 0x7c00);  // rounds past 65504
  if (magnitude < 0x38800000) {
    // Below the smallest normal half: a multiple of 2^-24, rounded to nearest even by the
    // float unit itself (the sum is exact up to that rounding).
    float abs = 0;
    std::memcpy(&abs, &magnitude, sizeof abs);
    const float scaled = abs * 16777216.0f;  // in units of 2^-24, below 1024
    const float rounded = std::nearbyint(scaled);
    return static_cast<uint16_t>(sign | static_cast<uint16_t>(rounded));
  }
  // Normal: rebias the exponent, keep 10 mantissa bits, round the 13 dropped ones to even.
  const uint32_t rebased = magnitude - 0x38000000;
  const uint32_t dropped = rebased & 0x1fff;
  uint32_t half = rebased >> 13;
  if (dropped > 0x1000 || (dropped == 0x1000 && (half & 1))) ++half;
  return static_cast<uint16_t>(sign | half);
}

}  // namespace zul::net
