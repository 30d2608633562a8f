// The adapter's frame in braille cells: 2 x 4 dots a cell, the monitor's 4:3
// picture fitted into the terminal and centred in it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/adapter.h"

namespace host {

// Where the picture lies in the terminal.
struct BrailleLayout {
  int columns = 0, rows = 0;            // the terminal, in cells
  int cell_width = 0, cell_height = 0;  // a cell in pixels; 0 when the terminal does not say
  int frame_width = 0, frame_height = 0;
  int left = 0, top = 0;             // the picture's first cell, from 0
  int dots_wide = 0, dots_high = 0;  // the picture's size in dots
};

constexpr int BRAILLE_DOTS_WIDE = 2;
constexpr int BRAILLE_DOTS_HIGH = 4;
constexpr int MONITOR_ASPECT_WIDE = 4;
constexpr int MONITOR_ASPECT_HIGH = 3;

// A cell as drawn: the dot bits of U+2800 in the low byte, and how it is shown.
using BrailleCell = uint16_t;
constexpr BrailleCell CELL_DOTS = 0x00FF;
constexpr BrailleCell CELL_POINTER = 0x0100;  // the pointer's tip: reverse video

BrailleLayout braille_layout(int columns, int rows, int frame_width, int frame_height,
                             int cell_width, int cell_height);

// The terminal's cells for a frame, row by row (columns x rows); cells
// outside the picture are 0. Each dot shows its box of pixels: greys keep
// their density, and one-pixel lines stay visible.
std::vector<BrailleCell> braille_cells(const pc::Frame& frame, const BrailleLayout& layout);

// Terminal output that turns the screen showing `before` into `after` (both
// columns x rows), touching only the cells that differ.
std::string braille_update(const std::vector<BrailleCell>& before,
                           const std::vector<BrailleCell>& after, const BrailleLayout& layout);

// The frame pixel under a reported position: a cell (from 1), taken at its
// centre, or a pixel of the terminal (from 1). Clamped to the frame.
void braille_cell_to_frame(const BrailleLayout& layout, int column, int row, int* x, int* y);
void braille_pixel_to_frame(const BrailleLayout& layout, int px, int py, int* x, int* y);
// The cell (from 0) that shows a frame pixel.
void braille_frame_to_cell(const BrailleLayout& layout, int x, int y, int* column, int* row);

}  // namespace host
