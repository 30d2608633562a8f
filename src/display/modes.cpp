// Entering and leaving the two-colour graphics modes, and the screen's rows.
#include "display/display.h"
#include "pc/calls.h"

// Switches the display between text and two-colour graphics and works out where each screen row
// starts in video memory. CGA, EGA and VGA change mode through the BIOS video interrupt, while a
// Hercules card is programmed directly through its ports. Entering graphics does not set the
// geometry: display_build_row_table fills the shared globals separately, and drawing code such as
// toggle_pixel finds its rows through them.
int16_t screen_width = 0;
int16_t screen_height = 0;
uint16_t screen_row_bytes = 0;
uint16_t video_segment = 0;
ScreenRowTable screen_row_table = {};

// With width and height at zero, display_blit_view copies no rows and toggle_pixel ignores every
// position until the table is built again.
void display_reset() {
  screen_width = screen_height = 0;
  screen_row_bytes = video_segment = 0;
  screen_row_table = {};
  grey_map = {};
}

// 6845 registers R0-R11: horizontal total, displayed, sync position, sync
// width; vertical total, total adjust, displayed, sync position; interlace
// mode, maximum scan line, cursor start, cursor end.
const uint8_t hercules_graphics_crtc[CRTC_TABLE_SIZE] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02,
                                                         0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
const uint8_t hercules_text_crtc[CRTC_TABLE_SIZE] = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06,
                                                     0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C};

namespace {
// BIOS modes.
constexpr uint8_t MODE_CGA_GRAPHICS = 0x06;  // 640 x 200
constexpr uint8_t MODE_EGA_GRAPHICS = 0x10;  // 640 x 350
constexpr uint8_t MODE_VGA_GRAPHICS = 0x12;  // 640 x 480
constexpr uint8_t MODE_COLOUR_TEXT = 0x03;   // 80 x 25

// Hercules ports and values.
constexpr uint16_t PORT_CRTC_INDEX = 0x3B4;
constexpr uint16_t PORT_CRTC_DATA = 0x3B5;
constexpr uint16_t PORT_MODE_CONTROL = 0x3B8;
constexpr uint16_t PORT_CONFIG = 0x3BF;
constexpr uint8_t CONFIG_GRAPHICS_PAGE_0 = 0x01;  // graphics allowed, second page off
constexpr uint8_t CONFIG_TEXT = 0x00;
constexpr uint8_t MODE_CONTROL_GRAPHICS = 0x02;
constexpr uint8_t MODE_CONTROL_BLINK = 0x20;
constexpr uint8_t MODE_CONTROL_ENABLE = 0x08;
constexpr uint16_t GRAPHICS_FILL = 0x0000;
constexpr uint16_t GRAPHICS_FILL_WORDS = 0x4000;  // the 32 KB of page 0
constexpr uint16_t TEXT_FILL = 0x0720;            // a space on attribute 07h
constexpr uint16_t TEXT_FILL_WORDS = 0x2000;

constexpr uint16_t PARK_ROW_COLUMN = 0x1F00;  // row 31, below every mode's last row

// The screen of each type; row y at (y mod banks) * bank_size + (y div banks) * row_bytes.
struct ScreenLayout {
  int16_t type;
  uint16_t segment;
  int16_t width, height;
  uint16_t row_bytes;
  uint16_t banks, bank_size;
};
// A single bank needs no bank_size, since y mod 1 is 0. No height may exceed SCREEN_ROWS_MAX,
// which the VGA entry reaches exactly.
constexpr ScreenLayout SCREEN_LAYOUTS[] = {
    {DISPLAY_CGA, 0xB800, 640, 200, 80, 2, 0x2000},
    {DISPLAY_EGA, 0xA000, 640, 350, 80, 1, 0},
    {DISPLAY_VGA, 0xA000, 640, 480, 80, 1, 0},
    {DISPLAY_HERCULES, 0xB000, 720, 348, 90, 4, 0x2000},
};
constexpr uint16_t HERCULES_SEGMENT = 0xB000;

void bios_set_mode(uint8_t mode) {
  pc::Regs r;
  r.ax = static_cast<uint16_t>((pc::videofn::SET_MODE << 8) | mode);
  pc::int86(pc::INT_VIDEO, r);
}
}  // namespace

void hercules_set_crtc(const uint8_t* table, uint8_t mode_control, uint16_t fill, uint16_t count) {
  // The index and data ports work as a pair: an interrupt handler selecting another register
  // between the two writes would misdirect the value.
  pc::cli();
  pc::outp(PORT_MODE_CONTROL, MODE_CONTROL_GRAPHICS);
  for (uint8_t r = 0; r < CRTC_TABLE_SIZE; ++r) {
    pc::outp(PORT_CRTC_INDEX, r);
    pc::outp(PORT_CRTC_DATA, table[r]);
  }
  for (uint32_t i = 0; i < count; ++i)
    pc::pokew(pc::FarPtr{HERCULES_SEGMENT, static_cast<uint16_t>(2 * i)}, fill);
  // The sum sets the enable bit only if mode_control lacks it: 02h gives 0Ah, 20h gives 28h.
  pc::outp(PORT_MODE_CONTROL, static_cast<uint8_t>(mode_control + MODE_CONTROL_ENABLE));
  pc::sti();
}

int16_t display_enter_graphics(int16_t type) {
  switch (type) {
    case DISPLAY_CGA:
      bios_set_mode(MODE_CGA_GRAPHICS);
      return 1;
    case DISPLAY_VGA:
      bios_set_mode(MODE_VGA_GRAPHICS);
      return 1;
    case DISPLAY_EGA:
      bios_set_mode(MODE_EGA_GRAPHICS);
      return 1;
    case DISPLAY_HERCULES:
      // This comes first because the card ignores the graphics bit of its mode control port until
      // graphics are allowed here.
      pc::outp(PORT_CONFIG, CONFIG_GRAPHICS_PAGE_0);
      hercules_set_crtc(hercules_graphics_crtc, MODE_CONTROL_GRAPHICS, GRAPHICS_FILL,
                        GRAPHICS_FILL_WORDS);
      return 1;
    default:
      return 0;
  }
}

void display_leave_graphics(int16_t type) {
  switch (type) {
    case DISPLAY_CGA:
    case DISPLAY_VGA:
    case DISPLAY_EGA:
      bios_set_mode(MODE_COLOUR_TEXT);
      break;
    case DISPLAY_HERCULES:
      pc::outp(PORT_CONFIG, CONFIG_TEXT);
      hercules_set_crtc(hercules_text_crtc, MODE_CONTROL_BLINK, TEXT_FILL, TEXT_FILL_WORDS);
      break;
    default:
      break;
  }
}

void display_park_cursor() {
  pc::Regs r;
  // The BIOS keeps a cursor position for each page, so the active page, returned in BH, is needed
  // before the move.
  r.set_ah(pc::videofn::GET_MODE);
  pc::int86(pc::INT_VIDEO, r);
  uint8_t page = r.bh();
  r = pc::Regs{};
  r.set_ah(pc::videofn::SET_CURSOR);
  r.set_bh(page);
  r.dx = PARK_ROW_COLUMN;
  pc::int86(pc::INT_VIDEO, r);
}

// An unknown type leaves the previous geometry in place. Entries from the new height on are not
// cleared, so after VGA then CGA rows 200 to 479 still hold VGA addresses.
void display_build_row_table(int16_t type) {
  for (const ScreenLayout& s : SCREEN_LAYOUTS) {
    if (s.type != type) continue;
    video_segment = s.segment;
    screen_width = s.width;
    screen_height = s.height;
    screen_row_bytes = s.row_bytes;
    for (int y = 0; y < s.height; ++y) {
      // Hercules row 5 is in bank 1, second line: 1 * 2000h + 1 * 90 = 205Ah. The largest offset,
      // VGA row 479 at 38,320, still fits 16 bits.
      uint32_t offset = (y % s.banks) * s.bank_size + (y / s.banks) * s.row_bytes;
      screen_row_table[y] = pc::FarPtr{s.segment, static_cast<uint16_t>(offset)};
    }
    return;
  }
}
