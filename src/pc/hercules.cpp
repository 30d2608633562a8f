#include "pc/hercules.h"

#include "pc/machine.h"

namespace pc {

void Hercules::attach(Machine& m) {
  Mda::attach(m);
  m.ports.claim(PORT_CONFIG, PORT_CONFIG, this);
}

void Hercules::map_page_1() {
  MemoryMap& map = machine_->memory;
  if (config_ & CONFIG_PAGE_1)
    map.map(WINDOW_COLOUR, HERCULES_PAGE_SIZE, memory_.data() + HERCULES_PAGE_SIZE,
            HERCULES_PAGE_SIZE, VIDEO_PAGES);
  else
    map.unmap(WINDOW_COLOUR, HERCULES_PAGE_SIZE);
}

// The configuration switch gates the mode-control bits as they are written.
void Hercules::write_mode_control(uint8_t value) {
  if (!(config_ & CONFIG_ALLOW_GRAPHICS)) value &= static_cast<uint8_t>(~MODE_GRAPHICS);
  if (!(config_ & CONFIG_PAGE_1)) value &= static_cast<uint8_t>(~MODE_PAGE_1);
  uint8_t shown = MODE_GRAPHICS | MODE_ENABLE;
  bool changed = (value & shown) != (mode_control_ & shown);
  mode_control_ = value;
  if (!changed) return;
  // Programmed by ports, not by the BIOS: tell the console and front ends here.
  machine_->console.set_muted(graphics());
  machine_->notify_display_changed();
}

uint8_t Hercules::status() const {
  uint8_t s = Mda::status();
  if (!in_vertical_retrace(machine_->clock.now_us(), MONO_FRAME_US, MONO_RETRACE_US))
    s |= HERCULES_STATUS_DISPLAYING;
  return s;
}

uint8_t Hercules::port_in(uint16_t port) {
  return port == PORT_CONFIG ? PORT_NOT_DECODED : Mda::port_in(port);
}

void Hercules::port_out(uint16_t port, uint8_t value) {
  if (port != PORT_CONFIG) {
    Mda::port_out(port, value);
    return;
  }
  config_ = value;
  map_page_1();
}

// Each character clock fetches two bytes: memory address MA gives the byte
// pair at MA * 2 within a bank, the scan line's low two bits the bank.
Frame Hercules::render_graphics() const {
  uint32_t columns = crtc_[CRTC_HORIZONTAL_DISPLAYED];
  uint32_t lines = crtc_[CRTC_MAX_SCAN_LINE] + 1u;
  uint32_t width = columns * HERCULES_PIXELS_PER_CLOCK;
  uint32_t height = crtc_[CRTC_VERTICAL_DISPLAYED] * lines;
  Frame f = dark_frame(static_cast<uint16_t>(width), static_cast<uint16_t>(height));
  if (!(mode_control_ & MODE_ENABLE)) return f;
  for (uint32_t y = 0; y < height; ++y) {
    uint32_t bank = page_base() + (y % lines % HERCULES_BANKS) * HERCULES_BANK_SIZE;
    uint32_t ma = start_address() + (y / lines) * columns;
    for (uint32_t c = 0; c < columns; ++c) {
      uint32_t a = bank + (((ma + c) * 2) & HERCULES_BANK_MASK);
      uint16_t bits = static_cast<uint16_t>((memory_[a] << 8) | memory_[a + 1]);
      for (uint32_t b = 0; b < HERCULES_PIXELS_PER_CLOCK; ++b)
        f.pixels[y * width + c * HERCULES_PIXELS_PER_CLOCK + b] = (bits >> (15 - b)) & 1;
    }
  }
  return f;
}

Frame Hercules::render() const {
  if (graphics()) return render_graphics();
  return render_text_screen(page_base());
}

}  // namespace pc
