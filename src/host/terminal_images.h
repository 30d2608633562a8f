// Terminal output that draws parts of the picture as SIXEL or kitty images,
// each at the cell where it starts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/terminal_pixels.h"

namespace host {

enum class ImageProtocol { sixel, kitty };

// Kitty images are numbered from *next_id on, each above the one before.
std::string draw_parts(const pc::Frame& frame, const PixelLayout& layout,
                       const std::vector<WindowRect>& parts, ImageProtocol protocol,
                       uint32_t* next_id);

}  // namespace host
