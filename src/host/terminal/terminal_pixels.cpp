#include "host/terminal/terminal_pixels.h"

#include <algorithm>

namespace host {

namespace {
// Tiles about this many pixels a side: smaller ones send less around a
// change, but each image costs its own header.
constexpr int TILE_PIXELS = 32;
}  // namespace

PixelLayout pixel_layout(int columns, int rows, int cell_width, int cell_height, int frame_width,
                         int frame_height) {
  PixelLayout l;
  l.columns = std::max(columns, 1);
  l.rows = std::max(rows, 1);
  l.cell_width = std::max(cell_width, 1);
  l.cell_height = std::max(cell_height, 1);
  l.frame_width = frame_width;
  l.frame_height = frame_height;
  int room_w = l.columns * l.cell_width, room_h = l.rows * l.cell_height;
  WindowRect monitor = monitor_size(frame_width);
  int scale = std::min(room_w / std::max(monitor.w, 1), room_h / std::max(monitor.h, 1));
  if (scale >= 1) {
    l.width = monitor.w * scale;
    l.height = monitor.h * scale;
  } else {
    WindowRect r = picture_rect(monitor, room_w, room_h);
    l.width = std::max(r.w, 1);
    l.height = std::max(r.h, 1);
  }
  l.left = (room_w - l.width) / 2 / l.cell_width;
  l.top = (room_h - l.height) / 2 / l.cell_height;
  return l;
}

Bitmap picture_part(const pc::Frame& frame, const PixelLayout& l, const WindowRect& part) {
  Bitmap b;
  b.width = part.w;
  b.height = part.h;
  b.bits.resize(size_t(part.w) * part.h);
  std::vector<int> xs(part.w);
  for (int x = 0; x < part.w; ++x) xs[x] = int(int64_t(part.x + x) * l.frame_width / l.width);
  for (int y = 0; y < part.h; ++y) {
    int fy = int(int64_t(part.y + y) * l.frame_height / l.height);
    const uint8_t* row = &frame.pixels[size_t(fy) * frame.width];
    uint8_t* out = &b.bits[size_t(y) * part.w];
    for (int x = 0; x < part.w; ++x) out[x] = row[xs[x]] != 0;
  }
  return b;
}

std::vector<WindowRect> changed_parts(const pc::Frame& before, const pc::Frame& after,
                                      const PixelLayout& l) {
  // The picture in tiles of whole cells; a tile is sent again when a frame
  // pixel it shows changed. Dirty tiles side by side make one image, and
  // images of the same columns in rows of tiles one above the other, one.
  int tile_w = std::max(1, TILE_PIXELS / l.cell_width) * l.cell_width;
  int tile_h = std::max(1, TILE_PIXELS / l.cell_height) * l.cell_height;
  int across = (l.width + tile_w - 1) / tile_w, down = (l.height + tile_h - 1) / tile_h;
  int fw = after.width, fh = after.height;
  std::vector<WindowRect> parts;
  std::vector<size_t> open;  // parts that the row of tiles above ended with
  std::vector<uint8_t> dirty(across);
  for (int ty = 0; ty < down; ++ty) {
    int y0 = ty * tile_h, y1 = std::min(y0 + tile_h, l.height);
    int fy0 = int(int64_t(y0) * fh / l.height), fy1 = int(int64_t(y1 - 1) * fh / l.height) + 1;
    for (int tx = 0; tx < across; ++tx) {
      int x0 = tx * tile_w, x1 = std::min(x0 + tile_w, l.width);
      int fx0 = int(int64_t(x0) * fw / l.width), fx1 = int(int64_t(x1 - 1) * fw / l.width) + 1;
      dirty[tx] = 0;
      for (int fy = fy0; fy < fy1 && !dirty[tx]; ++fy) {
        size_t row = size_t(fy) * fw;
        // Iterators, not element addresses: the last tile's end is the frame's end.
        auto b0 = before.pixels.begin() + ptrdiff_t(row);
        dirty[tx] = !std::equal(b0 + fx0, b0 + fx1, after.pixels.begin() + ptrdiff_t(row) + fx0);
      }
    }
    std::vector<size_t> now;
    for (int tx = 0; tx < across;) {
      if (!dirty[tx]) {
        ++tx;
        continue;
      }
      int end = tx;
      while (end < across && dirty[end]) ++end;
      WindowRect r{tx * tile_w, y0, std::min(end * tile_w, l.width) - tx * tile_w, y1 - y0};
      size_t grown = parts.size();
      for (size_t i : open)
        if (parts[i].x == r.x && parts[i].w == r.w) grown = i;
      if (grown < parts.size()) {
        parts[grown].h = y1 - parts[grown].y;
      } else {
        parts.push_back(r);
      }
      now.push_back(grown);
      tx = end;
    }
    open = std::move(now);
  }
  return parts;
}

void pixel_report_to_frame(const PixelLayout& l, int px, int py, int* x, int* y) {
  int64_t ox = int64_t(px - 1) - int64_t(l.left) * l.cell_width;
  int64_t oy = int64_t(py - 1) - int64_t(l.top) * l.cell_height;
  int64_t fx = ox >= 0 ? ox * l.frame_width / l.width : -1;
  int64_t fy = oy >= 0 ? oy * l.frame_height / l.height : -1;
  *x = static_cast<int>(std::clamp<int64_t>(fx, 0, l.frame_width - 1));
  *y = static_cast<int>(std::clamp<int64_t>(fy, 0, l.frame_height - 1));
}

void cell_report_to_frame(const PixelLayout& l, int column, int row, int* x, int* y) {
  pixel_report_to_frame(l, (column - 1) * l.cell_width + l.cell_width / 2 + 1,
                        (row - 1) * l.cell_height + l.cell_height / 2 + 1, x, y);
}

}  // namespace host
