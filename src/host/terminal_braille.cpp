#include "host/terminal_braille.h"

#include <algorithm>

namespace host {

namespace {
// The bit of U+2800 for each dot, [row][column] within the cell.
constexpr uint8_t DOT_BITS[BRAILLE_DOTS_HIGH][BRAILLE_DOTS_WIDE] = {
    {0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
constexpr uint32_t BRAILLE_BASE = 0x2800;

// A terminal that does not give its cell size is taken to have cells twice
// as high as wide, which makes braille dots square.
constexpr int DEFAULT_CELL_WIDTH = 1;
constexpr int DEFAULT_CELL_HEIGHT = 2;

constexpr char STYLE_PICTURE[] = "\x1b[0;97;40m";  // white dots on black, as a monitor
constexpr char STYLE_POINTER[] = "\x1b[0;30;107m";

int ceil_div(int a, int b) {
  return (a + b - 1) / b;
}

void append_glyph(std::string& out, BrailleCell cell) {
  uint8_t dots = cell & CELL_DOTS;
  if (dots == 0) {
    out += ' ';
    return;
  }
  uint32_t code = BRAILLE_BASE + dots;
  out += static_cast<char>(0xE0 | (code >> 12));
  out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (code & 0x3F));
}
}  // namespace

BrailleLayout braille_layout(int columns, int rows, int frame_width, int frame_height,
                             int cell_width, int cell_height) {
  BrailleLayout l;
  l.columns = std::max(columns, 1);
  l.rows = std::max(rows, 1);
  l.cell_width = cell_width;
  l.cell_height = cell_height;
  l.frame_width = frame_width;
  l.frame_height = frame_height;
  bool known = cell_width > 0 && cell_height > 0;
  // A dot's width to its height is (cw / 2) : (ch / 4); the picture's
  // dots_wide * dot width : dots_high * dot height must be 4 : 3.
  int64_t dot_w = known ? int64_t(cell_width) * BRAILLE_DOTS_HIGH : DEFAULT_CELL_WIDTH * 4;
  int64_t dot_h = known ? int64_t(cell_height) * BRAILLE_DOTS_WIDE : DEFAULT_CELL_HEIGHT * 2;
  int max_w = l.columns * BRAILLE_DOTS_WIDE;
  int max_h = l.rows * BRAILLE_DOTS_HIGH;
  int64_t w = (int64_t(max_h) * dot_h * MONITOR_ASPECT_WIDE * 2 + dot_w * MONITOR_ASPECT_HIGH) /
              (2 * dot_w * MONITOR_ASPECT_HIGH);
  int64_t h = max_h;
  if (w > max_w) {
    w = max_w;
    h = (int64_t(max_w) * dot_w * MONITOR_ASPECT_HIGH * 2 + dot_h * MONITOR_ASPECT_WIDE) /
        (2 * dot_h * MONITOR_ASPECT_WIDE);
  }
  l.dots_wide = static_cast<int>(std::clamp<int64_t>(w, 1, max_w));
  l.dots_high = static_cast<int>(std::clamp<int64_t>(h, 1, max_h));
  l.left = (l.columns - ceil_div(l.dots_wide, BRAILLE_DOTS_WIDE)) / 2;
  l.top = (l.rows - ceil_div(l.dots_high, BRAILLE_DOTS_HIGH)) / 2;
  return l;
}

std::vector<BrailleCell> braille_cells(const pc::Frame& frame, const BrailleLayout& l) {
  std::vector<BrailleCell> cells(size_t(l.columns) * l.rows, 0);
  if (frame.width == 0 || frame.height == 0) return cells;
  // Each dot stands for a box of frame pixels (one pixel at least when the
  // picture is enlarged) and is lit when most of the box is; a box lit just
  // half keeps a checkerboard, so 50% grey stays grey.
  std::vector<int> xs(size_t(l.dots_wide) + 1);
  for (int dx = 0; dx <= l.dots_wide; ++dx) xs[dx] = int(int64_t(dx) * frame.width / l.dots_wide);
  for (int dy = 0; dy < l.dots_high; ++dy) {
    int y0 = int(int64_t(dy) * frame.height / l.dots_high);
    int y1 = std::max(y0 + 1, int(int64_t(dy + 1) * frame.height / l.dots_high));
    size_t row = size_t(l.top + dy / BRAILLE_DOTS_HIGH) * l.columns;
    for (int dx = 0; dx < l.dots_wide; ++dx) {
      int x0 = xs[dx];
      int x1 = std::max(x0 + 1, xs[dx + 1]);
      int lit = 0;
      for (int y = y0; y < y1; ++y) {
        const uint8_t* p = &frame.pixels[size_t(y) * frame.width];
        for (int x = x0; x < x1; ++x) lit += p[x] != 0;
      }
      int area = (x1 - x0) * (y1 - y0);
      bool on = 2 * lit > area || (2 * lit == area && (dx + dy) % 2 == 0);
      if (on)
        cells[row + l.left + dx / BRAILLE_DOTS_WIDE] |=
            DOT_BITS[dy % BRAILLE_DOTS_HIGH][dx % BRAILLE_DOTS_WIDE];
    }
  }
  return cells;
}

std::string braille_update(const std::vector<BrailleCell>& before,
                           const std::vector<BrailleCell>& after, const BrailleLayout& l) {
  std::string out;
  int cursor_row = -1, cursor_column = -1;
  const char* style = nullptr;
  for (int r = 0; r < l.rows; ++r) {
    for (int c = 0; c < l.columns; ++c) {
      size_t i = size_t(r) * l.columns + c;
      BrailleCell cell = i < after.size() ? after[i] : 0;
      BrailleCell old = i < before.size() ? before[i] : 0;
      if (cell == old) continue;
      if (r != cursor_row || c != cursor_column)
        out += "\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H";
      const char* want = cell & CELL_POINTER ? STYLE_POINTER : STYLE_PICTURE;
      if (want != style) out += want;
      style = want;
      append_glyph(out, cell);
      cursor_row = r;
      // Past the last column the cursor waits to wrap; move it explicitly.
      cursor_column = c + 1 < l.columns ? c + 1 : -1;
    }
  }
  if (style == STYLE_POINTER) out += STYLE_PICTURE;
  return out;
}

void braille_cell_to_frame(const BrailleLayout& l, int column, int row, int* x, int* y) {
  // Centre of the cell, in dots: 2 * c + 1 across, 4 * r + 2 down.
  int64_t cx = int64_t(column - 1 - l.left) * BRAILLE_DOTS_WIDE + BRAILLE_DOTS_WIDE / 2;
  int64_t cy = int64_t(row - 1 - l.top) * BRAILLE_DOTS_HIGH + BRAILLE_DOTS_HIGH / 2;
  *x =
      static_cast<int>(std::clamp<int64_t>(cx * l.frame_width / l.dots_wide, 0, l.frame_width - 1));
  *y = static_cast<int>(
      std::clamp<int64_t>(cy * l.frame_height / l.dots_high, 0, l.frame_height - 1));
}

void braille_pixel_to_frame(const BrailleLayout& l, int px, int py, int* x, int* y) {
  int cw = std::max(l.cell_width, 1), ch = std::max(l.cell_height, 1);
  // Pixels from the picture's corner, times dots a pixel, times frame pixels a dot.
  int64_t ox = int64_t(px - 1) - int64_t(l.left) * cw;
  int64_t oy = int64_t(py - 1) - int64_t(l.top) * ch;
  int64_t fx = ox * BRAILLE_DOTS_WIDE * l.frame_width;
  int64_t fy = oy * BRAILLE_DOTS_HIGH * l.frame_height;
  int64_t dx = int64_t(cw) * l.dots_wide, dy = int64_t(ch) * l.dots_high;
  fx = fx >= 0 ? fx / dx : -1;
  fy = fy >= 0 ? fy / dy : -1;
  *x = static_cast<int>(std::clamp<int64_t>(fx, 0, l.frame_width - 1));
  *y = static_cast<int>(std::clamp<int64_t>(fy, 0, l.frame_height - 1));
}

void braille_frame_to_cell(const BrailleLayout& l, int x, int y, int* column, int* row) {
  int dx = int(int64_t(x) * l.dots_wide / std::max(l.frame_width, 1));
  int dy = int(int64_t(y) * l.dots_high / std::max(l.frame_height, 1));
  *column = std::clamp(l.left + dx / BRAILLE_DOTS_WIDE, 0, l.columns - 1);
  *row = std::clamp(l.top + dy / BRAILLE_DOTS_HIGH, 0, l.rows - 1);
}

}  // namespace host
