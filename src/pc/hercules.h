// The Hercules Graphics Card: an MDA with 64 KB, a 720 x 348 graphics mode
// programmed through the 6845 and the mode-control port, a configuration
// port, and a status bit 7 that follows the vertical retrace (it drops to 0
// while the retrace lasts). What it shows
// follows its registers: a wrong CRTC table gives a wrong picture, a display
// left disabled a dark one.
#pragma once
#include "pc/mda.h"

namespace pc {

constexpr uint16_t PORT_CONFIG = 0x3BF;
constexpr uint8_t CONFIG_ALLOW_GRAPHICS = 0x01;
constexpr uint8_t CONFIG_PAGE_1 = 0x02;  // page 1 usable, and mapped at B8000h

constexpr uint8_t HERCULES_STATUS_DISPLAYING = 0x80;  // 0 during the vertical retrace
constexpr uint32_t HERCULES_MEMORY = 0x10000;
constexpr uint32_t HERCULES_PAGE_SIZE = 0x8000;
// In graphics the scan line's low two bits choose one of four banks.
constexpr uint32_t HERCULES_BANK_SIZE = 0x2000;
constexpr uint32_t HERCULES_BANK_MASK = 0x1FFF;
constexpr uint8_t HERCULES_BANKS = 4;
constexpr uint32_t HERCULES_PIXELS_PER_CLOCK = 16;  // two bytes a character clock
// Graphics page 0, where mouse drivers draw the pointer.
constexpr GraphicsScreen HERCULES_GRAPHICS{WINDOW_MONO,
                                           {720, 348, 90, HERCULES_BANKS, HERCULES_BANK_SIZE}};

// A monochrome monitor's frame: 50 Hz, the vertical retrace its last 1.2 ms.
constexpr uint32_t MONO_FRAME_US = 20000;
constexpr uint32_t MONO_RETRACE_US = 1200;

class Hercules : public Mda {
 public:
  Hercules() : Mda(HERCULES_MEMORY) {}
  const char* name() const override { return "hercules"; }
  void attach(Machine& m) override;
  // The card has no BIOS modes of its own in graphics: a program stores
  // mode 6 in the mode byte to tell the mouse driver.
  std::optional<GraphicsScreen> graphics_screen(uint8_t mode) const override {
    if (mode == MODE_CGA_GRAPHICS) return HERCULES_GRAPHICS;
    return std::nullopt;
  }
  bool graphics() const override { return mode_control_ & MODE_GRAPHICS; }
  Frame render() const override;
  uint8_t port_in(uint16_t port) override;
  void port_out(uint16_t port, uint8_t value) override;

  uint8_t config() const { return config_; }

 protected:
  uint8_t status() const override;
  void write_mode_control(uint8_t value) override;

 private:
  void map_page_1();
  Frame render_graphics() const;
  uint32_t page_base() const { return (mode_control_ & MODE_PAGE_1) ? HERCULES_PAGE_SIZE : 0; }

  uint8_t config_ = 0;
};

}  // namespace pc
