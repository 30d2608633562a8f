#include "host/terminal/terminal_braille.h"

#include <algorithm>
#include <cmath>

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

// What a box of pixels holds besides its grey.
constexpr uint8_t LIT_LINE = 1;   // a whole row or column of it lit
constexpr uint8_t DARK_LINE = 2;  // or dark
// A line counts as one where at most this share of the boxes around is
// like it: in a grey's texture it is the grey that counts.
constexpr float LINE_SURROUNDINGS = 0.25f;
// A line: this many pixels of one colour in a row or column.
constexpr int LINE_RUN = 5;

// Interleaved gradient noise: a threshold from 0 to 1 for each dot.
float threshold(int dx, int dy) {
  float t = 52.9829189f * std::fmod(0.06711056f * float(dx) + 0.00583715f * float(dy), 1.0f);
  return t - std::floor(t);
}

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
  int fw = frame.width, fh = frame.height, dw = l.dots_wide, dh = l.dots_high;
  // Pixels on a line: a run of one colour LINE_RUN long or more, across or down.
  std::vector<uint8_t> line(frame.pixels.size(), 0);
  auto mark_runs = [&](size_t start, size_t step, int length) {
    for (int i = 0; i < length;) {
      uint8_t colour = frame.pixels[start + step * i] != 0;
      int end = i;
      while (end < length && (frame.pixels[start + step * end] != 0) == colour) ++end;
      if (end - i >= LINE_RUN)
        for (int j = i; j < end; ++j) line[start + step * j] |= colour ? LIT_LINE : DARK_LINE;
      i = end;
    }
  };
  for (int y = 0; y < fh; ++y) mark_runs(size_t(y) * fw, 1, fw);
  for (int x = 0; x < fw; ++x) mark_runs(size_t(x), size_t(fw), fh);
  // Each dot stands for a box of frame pixels (one pixel at least when the
  // picture is enlarged): how much of it is lit, and the lines in it.
  std::vector<float> cover(size_t(dw) * dh);
  std::vector<uint8_t> lines(size_t(dw) * dh);
  std::vector<int> xs(size_t(dw) + 1);
  for (int dx = 0; dx <= dw; ++dx) xs[dx] = int(int64_t(dx) * fw / dw);
  for (int dy = 0; dy < dh; ++dy) {
    int y0 = int(int64_t(dy) * fh / dh);
    int y1 = std::max(y0 + 1, int(int64_t(dy + 1) * fh / dh));
    for (int dx = 0; dx < dw; ++dx) {
      int x0 = xs[dx];
      int x1 = std::max(x0 + 1, xs[dx + 1]);
      int lit = 0;
      uint8_t found = 0;
      for (int y = y0; y < y1; ++y) {
        size_t at = size_t(y) * fw;
        for (int x = x0; x < x1; ++x) {
          lit += frame.pixels[at + x] != 0;
          found |= line[at + x];
        }
      }
      cover[size_t(dy) * dw + dx] = float(lit) / float((x1 - x0) * (y1 - y0));
      lines[size_t(dy) * dw + dx] = found;
    }
  }
  // A thin line lights its dots where the picture around is dark (the
  // rubber band, the pointer), and darkens them where it is light. Other
  // dots are the boxes' greys dithered again at the dots' resolution, against
  // thresholds that follow no period a box could fall into step with, fixed
  // to the place so a change stays where it is: greys keep their density.
  for (int dy = 0; dy < dh; ++dy) {
    size_t row = size_t(l.top + dy / BRAILLE_DOTS_HIGH) * l.columns;
    for (int dx = 0; dx < dw; ++dx) {
      size_t at = size_t(dy) * dw + dx;
      bool on = cover[at] > threshold(dx, dy);
      if (lines[at]) {
        float around = 0;
        int count = 0;
        for (int ny = std::max(dy - 1, 0); ny <= std::min(dy + 1, dh - 1); ++ny)
          for (int nx = std::max(dx - 1, 0); nx <= std::min(dx + 1, dw - 1); ++nx, ++count)
            around += cover[size_t(ny) * dw + nx];
        around /= float(count);
        if ((lines[at] & LIT_LINE) && around <= LINE_SURROUNDINGS) on = true;
        if ((lines[at] & DARK_LINE) && around >= 1.0f - LINE_SURROUNDINGS) on = false;
      }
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
