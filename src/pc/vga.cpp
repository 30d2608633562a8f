#include "pc/vga.h"

#include "pc/ega.h"
#include "pc/machine.h"

namespace pc {

namespace {
constexpr VideoMode VGA_MODES[] = {
    {MODE_COLOUR_TEXT, false, false, WINDOW_COLOUR, WINDOW_32K, {}, {80, 25, 9, 16}},
    EGA_MODE_CGA_GRAPHICS,
    EGA_MODE_MONO_TEXT,
    EGA_MODE_GRAPHICS,
    {MODE_VGA_MONO, true, false, WINDOW_GRAPHICS, WINDOW_64K, {640, 480, 80, 1, 0}, {}},
    {MODE_VGA_GRAPHICS, true, false, WINDOW_GRAPHICS, WINDOW_64K, {640, 480, 80, 1, 0}, {}},
};

// Static functionality table, 16 bytes in the ROM:
//   00h, 3 bytes: bit maps of the supported modes (0-7, 8-0Fh, 10h-17h)
//   03h, 4 bytes: reserved
//   07h, 1 byte:  scan lines possible in text modes (bit 0: 200, 1: 350, 2: 400)
//   08h, 1 byte:  character blocks available in text modes
//   09h, 1 byte:  character blocks active at most
//   0Ah-0Fh:      capability flags, reserved (0 here)
constexpr uint16_t STATIC_SCAN_LINES = 0x07;
constexpr uint16_t STATIC_FONT_BLOCKS = 0x08;
constexpr uint16_t STATIC_ACTIVE_BLOCKS = 0x09;
constexpr uint8_t SCAN_LINES_ALL = 0x07;
constexpr uint8_t VGA_FONT_BLOCKS = 8;
constexpr uint8_t VGA_ACTIVE_BLOCKS = 2;

// State information, the 64-byte buffer of AX=1B00h (the fields set here;
// the others are left 0):
//   00h, 4 bytes: far address of the static functionality table (offset, segment)
//   04h, 1 byte:  current video mode
//   05h, 2 bytes: columns
//   22h, 1 byte:  rows
//   23h, 2 bytes: character height in scan lines
//   25h, 1 byte:  active display combination code
//   27h, 2 bytes: colours in the current mode (0 for monochrome)
//   29h, 1 byte:  display pages
//   31h, 1 byte:  video memory (3: 256 KB)
constexpr uint16_t STATE_SIZE = 64;
constexpr uint16_t STATE_TABLE = 0x00;
constexpr uint16_t STATE_MODE = 0x04;
constexpr uint16_t STATE_COLUMNS = 0x05;
constexpr uint16_t STATE_ROWS = 0x22;
constexpr uint16_t STATE_CHAR_HEIGHT = 0x23;
constexpr uint16_t STATE_DISPLAY_CODE = 0x25;
constexpr uint16_t STATE_COLOURS = 0x27;
constexpr uint16_t STATE_PAGES = 0x29;
constexpr uint16_t STATE_MEMORY = 0x31;
constexpr uint8_t DISPLAY_CODE_VGA_COLOUR = 0x08;
constexpr uint8_t MEMORY_256K = 3;
constexpr uint16_t COLOURS_TWO = 2;
constexpr uint16_t COLOURS_SIXTEEN = 16;
constexpr uint16_t GRAPHICS_CHAR_HEIGHT = 16;

std::vector<uint8_t> vga_rom() {
  std::vector<uint8_t> rom = make_option_rom(VGA_ROM_SIZE);
  uint8_t* table = rom.data() + VGA_STATIC_TABLE_OFFSET;
  table[STATIC_SCAN_LINES] = SCAN_LINES_ALL;
  table[STATIC_FONT_BLOCKS] = VGA_FONT_BLOCKS;
  table[STATIC_ACTIVE_BLOCKS] = VGA_ACTIVE_BLOCKS;
  return rom;
}
}  // namespace

Vga::Vga() : VideoCard(CardSetup{"vga", VGA_MODES, VGA_MEMORY, vga_rom()}) {
  mode_bitmaps(setup_.rom.data() + VGA_STATIC_TABLE_OFFSET);
  seal_option_rom(setup_.rom);
}

bool Vga::functionality(FarPtr buffer) {
  uint8_t state[STATE_SIZE] = {};
  auto put_word = [&state](uint16_t at, uint16_t v) {
    state[at] = v & 0xFF;
    state[at + 1] = v >> 8;
  };
  put_word(STATE_TABLE, VGA_STATIC_TABLE_OFFSET);
  put_word(STATE_TABLE + 2, OPTION_ROM_SEGMENT);
  state[STATE_MODE] = mode_->number;
  bool text = !mode_->graphics;
  put_word(STATE_COLUMNS, text ? mode_->text.columns : TEXT_COLUMNS);
  state[STATE_ROWS] = static_cast<uint8_t>(text ? mode_->text.rows : TEXT_ROWS);
  put_word(STATE_CHAR_HEIGHT, text ? mode_->text.cell_height : GRAPHICS_CHAR_HEIGHT);
  state[STATE_DISPLAY_CODE] = DISPLAY_CODE_VGA_COLOUR;
  uint16_t colours = mode_->mono ? 0 : COLOURS_SIXTEEN;
  if (mode_->number == MODE_VGA_MONO || mode_->number == MODE_CGA_GRAPHICS) colours = COLOURS_TWO;
  put_word(STATE_COLOURS, colours);
  state[STATE_PAGES] = 1;
  state[STATE_MEMORY] = MEMORY_256K;
  write_block(buffer, state, sizeof state);
  return true;
}

}  // namespace pc
