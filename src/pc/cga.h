// The IBM Color Graphics Adapter: 16 KB at B800h, no ROM of its own.
#pragma once
#include <memory>

#include "pc/video_card.h"

namespace pc {

constexpr uint32_t CGA_MEMORY = 0x4000;
// Mode 6 keeps even rows in the first bank and odd rows in the second.
constexpr PixelLayout CGA_GRAPHICS_LAYOUT{640, 200, 80, 2, 0x2000};

std::unique_ptr<VideoCard> make_cga();

}  // namespace pc
