/*
 * Writes a cursor move and an image for each rectangle of the picture, and wraps finished
 * sequences so that tmux hands them on.
 */
#include "host/terminal/terminal_images.h"

#include "host/terminal/terminal_kitty.h"
#include "host/terminal/terminal_sixel.h"

namespace host {

std::string draw_parts(const pc::Frame& frame, const PixelLayout& l,
                       const std::vector<WindowRect>& parts, ImageProtocol protocol,
                       uint32_t* next_id) {
  std::string out;
  for (const WindowRect& part : parts) {
    // Cursor addresses count from 1: with top 2 and 16-pixel cells, a part at y 32 goes to row 2 +
    // 2 + 1 = 5.
    out += "\x1b[" + std::to_string(l.top + part.y / l.cell_height + 1) + ";" +
           std::to_string(l.left + part.x / l.cell_width + 1) + "H";
    Bitmap bitmap = picture_part(frame, l, part);
    out += protocol == ImageProtocol::sixel ? sixel_image(bitmap)
                                            : kitty_image(bitmap, *next_id, int(*next_id));
    ++*next_id;
  }
  return out;
}

std::string tmux_passthrough(std::string_view sequences) {
  std::string out = "\x1bPtmux;";
  for (char c : sequences) {
    // An undoubled ESC before a backslash would end tmux's DCS early.
    if (c == '\x1b') out += c;
    out += c;
  }
  return out + "\x1b\\";
}

}  // namespace host
