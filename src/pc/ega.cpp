/*
 * Sets up the EGA as data for the shared VideoCard: a mode table, a memory size and an option ROM,
 * sealed before the card takes it over.
 */
#include "pc/ega.h"

namespace pc {

namespace {
constexpr VideoMode EGA_MODES[] = {
    {MODE_COLOUR_TEXT, false, false, WINDOW_COLOUR, WINDOW_32K, {}, {80, 25, 8, 14}},
    EGA_MODE_CGA_GRAPHICS,
    EGA_MODE_MONO_TEXT,
    EGA_MODE_GRAPHICS,
};
}  // namespace

std::unique_ptr<VideoCard> make_ega() {
  std::vector<uint8_t> rom = make_option_rom(EGA_ROM_SIZE);
  seal_option_rom(rom);
  return std::make_unique<VideoCard>(CardSetup{"ega", EGA_MODES, EGA_MEMORY, std::move(rom)});
}

}  // namespace pc
