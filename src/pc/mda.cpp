/*
 * Plays the monochrome text card from its memory and CRTC registers. attach() must come first,
 * since mode sets and the status port use the machine it stores. Port writes only change
 * registers; the picture is worked out from them afresh at each render().
 */
#include "pc/mda.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

void Mda::attach(Machine& m) {
  machine_ = &m;
  // The card's 4 KB appear eight times in the 32 KB window. With a larger memory the window shows
  // just its first 32 KB.
  m.memory.map(WINDOW_MONO, MONO_WINDOW, memory_.data(),
               std::min(MONO_WINDOW, static_cast<uint32_t>(memory_.size())), VIDEO_PAGES);
  m.ports.claim(PORT_MONO_FIRST, PORT_MONO_LAST, this);
  set_mode(boot_mode());
}

// The system BIOS knows the monochrome card's one mode.
bool Mda::set_mode(uint8_t mode) {
  if (mode != MODE_MONO_TEXT) return false;
  // Only R0 to R11 are loaded; the start address and cursor registers keep their values.
  std::copy(std::begin(MDA_TEXT_CRTC), std::end(MDA_TEXT_CRTC), crtc_.begin());
  mode_control_ = MODE_HIGH_RESOLUTION | MODE_ENABLE | MODE_BLINK;
  fill_cells(memory_, MDA_TEXT_WORDS, BLANK_CELL);
  // The cells were filled directly, not through the memory map, so the redraw count has to be
  // moved by hand.
  ++machine_->memory.generation;
  return true;
}

uint16_t Mda::start_address() const {
  return ((crtc_[CRTC_START_HIGH] << 8) | crtc_[CRTC_START_LOW]) & CRTC_START_MASK;
}

Frame Mda::render_text_screen(uint32_t base) const {
  // The mode 7 values give 0x50 = 80 columns, 0x19 = 25 rows and 0x0D + 1 = 14 lines a cell.
  TextLayout l{crtc_[CRTC_HORIZONTAL_DISPLAYED], crtc_[CRTC_VERTICAL_DISPLAYED], MDA_CELL_WIDTH,
               static_cast<uint8_t>(crtc_[CRTC_MAX_SCAN_LINE] + 1)};
  if (!(mode_control_ & MODE_ENABLE))
    return dark_frame(static_cast<uint16_t>(l.columns * l.cell_width),
                      static_cast<uint16_t>(l.rows * l.cell_height));
  // The start address counts words of character and attribute: 80 skips 160 bytes, one row of 80
  // columns.
  return render_text(memory_, base + start_address() * 2u, l);
}

Frame Mda::render() const {
  return render_text_screen(0);
}

uint8_t Mda::status() const {
  // The bit is on from 45 to 53 us into each line: at 100 us, 100 % 54 = 46, so it is set.
  bool retrace = machine_->clock.now_us() % MONO_LINE_US >= MONO_LINE_US - MONO_LINE_RETRACE_US;
  return retrace ? MONO_STATUS_HORIZONTAL : 0;
}

uint8_t Mda::port_in(uint16_t port) {
  switch (port) {
    case PORT_CRTC_DATA:  // only the cursor address reads back
      if (index_ == CRTC_CURSOR_HIGH || index_ == CRTC_CURSOR_LOW) return crtc_[index_];
      return 0;
    case PORT_MONO_STATUS:
      return status();
    default:
      return PORT_NOT_DECODED;
  }
}

void Mda::port_out(uint16_t port, uint8_t value) {
  switch (port) {
    case PORT_CRTC_INDEX:
      index_ = value & CRTC_INDEX_MASK;
      break;
    case PORT_CRTC_DATA:
      // The mask lets through indexes up to 31, but there are just 18 registers.
      if (index_ < CRTC_REGISTERS) crtc_[index_] = value;
      break;
    case PORT_MODE_CONTROL:
      write_mode_control(value);
      break;
    default:
      break;
  }
}

}  // namespace pc
