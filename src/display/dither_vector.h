// The ordered dither sixteen pixels a step, for pictures of at most 16
// colours, where the processor can shuffle bytes (SSSE3), and 32 a step
// where it can shuffle 32 (AVX2).
#pragma once
#include <cstdint>

// The row's whole sixteens into DitherBuffer bytes, two a sixteen. `tones`:
// each index's tone >> 2 for indices 0-15; `thresholds`: the row's
// thresholds by x mod 8. Returns the pixels done: 0 when the processor
// cannot, or when a pixel holds an index of 16 or more (the row is then
// still to do).
uint32_t dither_sixteens(const uint8_t* pixels, uint32_t n, const uint8_t tones[16],
                         const uint8_t thresholds[8], uint8_t* out);
