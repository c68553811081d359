// IEEE 754 binary16 ("half") conversions: the model stores its weights as halves, the GPU
// engine's targets hold halves, and tests compare within a half's rounding.
#pragma once

#include <cstdint>

namespace zul::net {

// Exact: every half is a float.
float HalfToFloat(uint16_t half);
// Rounds to the nearest half, ties to even; beyond the largest half gives infinity, NaN stays
// NaN.
uint16_t FloatToHalf(float value);
// value rounded to the nearest half, as a float.
inline float RoundToHalf(float value) {
  return HalfToFloat(FloatToHalf(value));
}

}  // namespace zul::net
