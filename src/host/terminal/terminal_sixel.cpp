#include "host/terminal/terminal_sixel.h"

#include <algorithm>

namespace host {

namespace {
// DCS with a 1:1 pixel shape (P1 9) and unset bits left alone (P2 1); the
// raster attributes give the size; registers 0 and 1 are black and white.
constexpr char START[] = "\x1bP9;1;0q\"1;1;";
constexpr char COLOURS[] = "#0;2;0;0;0#1;2;100;100;100";
constexpr char END[] = "\x1b\\";
constexpr int SIXEL_ROWS = 6;
constexpr char SIXEL_BASE = '?';  // 0x3F: no bits
constexpr int RUN_WORTH = 4;      // "!n" pays from this many repeats

void put_run(std::string& out, char c, int n) {
  if (n >= RUN_WORTH) {
    out += '!';
    out += std::to_string(n);
    out += c;
  } else {
    out.append(size_t(n), c);
  }
}
}  // namespace

std::string sixel_image(const Bitmap& b) {
  std::string out = START + std::to_string(b.width) + ";" + std::to_string(b.height) + COLOURS;
  std::string columns(size_t(b.width), SIXEL_BASE);
  for (int y0 = 0; y0 < b.height; y0 += SIXEL_ROWS) {
    int rows = std::min(SIXEL_ROWS, b.height - y0);
    char full = static_cast<char>(SIXEL_BASE + (1 << rows) - 1);
    for (int x = 0; x < b.width; ++x) {
      int bits = 0;
      for (int r = 0; r < rows; ++r) bits |= b.bits[size_t(y0 + r) * b.width + x] << r;
      columns[x] = static_cast<char>(SIXEL_BASE + bits);
    }
    // Black under the band's whole width, then the white bits over it: the
    // black is one run, and only the white needs telling.
    out += "#0";
    put_run(out, full, b.width);
    size_t last_lit = columns.find_last_not_of(SIXEL_BASE);
    if (last_lit != std::string::npos) {
      out += "$#1";
      for (size_t x = 0; x <= last_lit;) {
        size_t end = x;
        while (end <= last_lit && columns[end] == columns[x]) ++end;
        put_run(out, columns[x], int(end - x));
        x = end;
      }
    }
    if (y0 + SIXEL_ROWS < b.height) out += '-';
  }
  out += END;
  return out;
}

}  // namespace host
