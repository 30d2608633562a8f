// The adapter's frame at the terminal's own pixels (SIXEL, kitty): where the
// picture lies, which terminal pixel shows which frame pixel, what changed.
#pragma once
#include <cstdint>
#include <vector>

#include "host/monitor.h"
#include "pc/adapter.h"

namespace host {

struct PixelLayout {
  int columns = 0, rows = 0;            // the room for the picture, in cells
  int cell_width = 0, cell_height = 0;  // a cell in pixels
  int frame_width = 0, frame_height = 0;
  int width = 0, height = 0;  // the picture in the terminal's pixels
  int left = 0, top = 0;      // its first cell, from 0
};

// The monitor's 4:3 picture at the largest whole multiple that fits the
// room (fitted as well as it goes in a room too small for one), centred on
// a cell boundary.
PixelLayout pixel_layout(int columns, int rows, int cell_width, int cell_height, int frame_width,
                         int frame_height);

// One bit a pixel, one byte a bit, row by row.
struct Bitmap {
  int width = 0, height = 0;
  std::vector<uint8_t> bits;
};

// A rectangle of the picture, in its pixels, as the terminal shows it.
Bitmap picture_part(const pc::Frame& frame, const PixelLayout& layout, const WindowRect& part);

// Rectangles of the picture that together show every frame pixel where
// `before` and `after` differ (frames of one size); each starts on a cell
// boundary, since images are placed at cells.
std::vector<WindowRect> changed_parts(const pc::Frame& before, const pc::Frame& after,
                                      const PixelLayout& layout);

// The frame pixel under a reported position: a pixel of the terminal (from
// 1), or a cell (from 1) taken at its middle. Clamped to the frame.
void pixel_report_to_frame(const PixelLayout& layout, int px, int py, int* x, int* y);
void cell_report_to_frame(const PixelLayout& layout, int column, int row, int* x, int* y);

}  // namespace host
