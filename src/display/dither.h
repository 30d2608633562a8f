// Tones and the ordered dither: every palette entry becomes a tone, and the
// stored picture becomes the one-bit DitherBuffer.
#pragma once
#include <array>
#include <cstdint>

#include "pc/calls.h"

// Tone (1..254) of each integer luminance 0..255; black-heavy.
extern const uint8_t ToneCurve[256];
// The 8x8 Bayer thresholds 0..63, indexed [x mod 8][y mod 8].
extern const uint8_t BayerMatrix[8][8];

// The tone of each colour index of the current image.
using GreyMap = std::array<uint8_t, 256>;
extern GreyMap grey_map;

// (30 R + 59 G + 11 B) div 100: 0.30 R + 0.59 G + 0.11 B without a rounding slip.
uint8_t grey_luminance(uint8_t red, uint8_t green, uint8_t blue);
// Entries 0 .. colour_count - 1 from the image store's palette.
void build_grey_map();
// The whole stored picture into the DitherBuffer, one progress step a row.
void dither_image();
// Sets (dark == 0) or clears the pixel's bit; positions off the picture are
// ignored. 32-bit positions: pictures may be up to 65,535 rows tall.
void dither_set_pixel(pc::FarPtr buffer, int32_t x, int32_t y, int16_t dark);
