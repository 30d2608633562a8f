/*
 * Describes the CGA as data for the common VideoCard: one text mode and one graphics mode over its
 * memory.
 */
#include "pc/cga.h"

namespace pc {

namespace {
constexpr VideoMode CGA_MODES[] = {
    {MODE_COLOUR_TEXT, false, false, WINDOW_COLOUR, WINDOW_32K, {}, {80, 25, 8, 8}},
    {MODE_CGA_GRAPHICS, true, false, WINDOW_COLOUR, WINDOW_32K, CGA_GRAPHICS_LAYOUT, {}},
};
}  // namespace

std::unique_ptr<VideoCard> make_cga() {
  return std::make_unique<VideoCard>(CardSetup{"cga", CGA_MODES, CGA_MEMORY, {}});
}

}  // namespace pc
