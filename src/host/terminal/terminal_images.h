// Terminal output that draws parts of the picture as SIXEL or kitty images,
// each at the cell where it starts.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/terminal_pixels.h"

namespace host {

enum class ImageProtocol { sixel, kitty };

// Kitty images are numbered from *next_id on, each above the one before.
std::string draw_parts(const pc::Frame& frame, const PixelLayout& layout,
                       const std::vector<WindowRect>& parts, ImageProtocol protocol,
                       uint32_t* next_id);

// Sequences for the terminal that tmux runs in: tmux passes a DCS "tmux;"
// with the ESCs doubled on to it when allow-passthrough is on, and drops it
// otherwise; either way the pane keeps no trace of it.
std::string tmux_passthrough(std::string_view sequences);

}  // namespace host
