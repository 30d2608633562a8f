#include "display/viewport.h"

#include <algorithm>

#include "display/screen.h"
#include "store/store.h"

const uint8_t pixel_masks[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

void display_blit_view(pc::FarPtr source, uint16_t row_bytes, uint16_t rows) {
  uint16_t bytes = std::min(row_bytes, screen_row_bytes);
  for (int32_t i = 0; i < screen_height && i < rows; ++i)
    pc::copy_block(screen_row_table[i], far_add(source, i * int32_t(row_bytes)), bytes);
}

void swap_words(int16_t* a, int16_t* b) {
  int16_t t = *a;
  *a = *b;
  *b = t;
}

// A pixel off the screen is left alone, so that a corner that should never
// come (negative, or beyond the screen after ordering) cannot write outside
// the screen's rows; drawing twice still restores the screen.
void toggle_pixel(int16_t x, int16_t y) {
  if (x < 0 || x >= screen_width || y < 0 || y >= screen_height) return;
  pc::FarPtr row = screen_row_table[y];
  pc::FarPtr at{row.seg, static_cast<uint16_t>(row.off + x / 8)};
  pc::poke(at, static_cast<uint8_t>(pc::peek(at) ^ pixel_masks[x % 8]));
}

void display_xor_rect(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  if (x0 > x1) swap_words(&x0, &x1);
  if (y0 > y1) swap_words(&y0, &y1);
  if (x1 >= screen_width) x1 = static_cast<int16_t>(screen_width - 1);
  if (y1 >= screen_height) y1 = static_cast<int16_t>(screen_height - 1);
  for (int16_t x = x0; x <= x1; ++x) toggle_pixel(x, y0);
  for (int16_t y = static_cast<int16_t>(y0 + 1); y < y1; ++y) {
    toggle_pixel(x0, y);
    toggle_pixel(x1, y);
  }
  for (int16_t x = x0; x <= x1; ++x) toggle_pixel(x, y1);
}
