// Interactive cropping: the picture on the screen, scrolled at its edges,
// and a rectangle dragged with the mouse.
#pragma once
#include <cstdint>

// 32-bit, not 16: pictures may be up to 65,535 rows tall.
struct CropRect {
  int32_t x0, y0, x1, y1;  // corners in picture coordinates, inclusive; -1: none yet
  int32_t width, height;
  int32_t walk_column, walk_row;  // the next row the save's source hands over (rows go whole)
};

extern CropRect crop_rect;

// The smallest fragment saved is FRAGMENT_MIN pixels wide and tall.
constexpr int32_t FRAGMENT_MIN = 8;

// The reader's image-done handler.
void crop_picture();
