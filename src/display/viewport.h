// The view of the DitherBuffer on the screen, and the XOR rubber band.
#pragma once
#include <cstdint>

#include "pc/calls.h"

// Pixel x's bit within its byte: entry x mod 8, bit 7 the leftmost.
extern const uint8_t pixel_masks[8];

// Copies up to `rows` picture rows, `row_bytes` apart in the buffer, to the
// top screen rows; at most screen_row_bytes bytes a row. Nothing else changes.
void display_blit_view(pc::FarPtr source, uint16_t row_bytes, uint16_t rows);
// Inverts the outline of the rectangle with corners (x0, y0) and (x1, y1), in
// either order; drawn twice, the screen is as it was.
void display_xor_rect(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void toggle_pixel(int16_t x, int16_t y);
void swap_words(int16_t* a, int16_t* b);
