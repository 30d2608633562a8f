// The IBM Monochrome Display Adapter: 4 KB of text memory at B000h (repeated
// up to B7FFFh), a 6845 CRT controller, a mode-control port, and a status
// port whose bit 7 never comes on. The Hercules card builds on it.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "pc/adapter.h"
#include "pc/ports.h"
#include "pc/video.h"

namespace pc {

// Ports.
constexpr uint16_t PORT_CRTC_INDEX = 0x3B4;
constexpr uint16_t PORT_CRTC_DATA = 0x3B5;
constexpr uint16_t PORT_MODE_CONTROL = 0x3B8;
constexpr uint16_t PORT_MONO_STATUS = 0x3BA;
constexpr uint16_t PORT_MONO_FIRST = 0x3B4;
constexpr uint16_t PORT_MONO_LAST = 0x3BA;

// Mode-control bits.
constexpr uint8_t MODE_HIGH_RESOLUTION = 0x01;
constexpr uint8_t MODE_GRAPHICS = 0x02;  // Hercules only
constexpr uint8_t MODE_ENABLE = 0x08;
constexpr uint8_t MODE_BLINK = 0x20;
constexpr uint8_t MODE_PAGE_1 = 0x80;  // Hercules only

// Status bits.
constexpr uint8_t MONO_STATUS_HORIZONTAL = 0x01;

// 6845 registers.
constexpr int CRTC_REGISTERS = 18;
constexpr int CRTC_PROGRAMMED = 12;  // R0-R11, what a mode set writes
constexpr int CRTC_HORIZONTAL_DISPLAYED = 1;
constexpr int CRTC_VERTICAL_DISPLAYED = 6;
constexpr int CRTC_MAX_SCAN_LINE = 9;
constexpr int CRTC_START_HIGH = 12;
constexpr int CRTC_START_LOW = 13;
constexpr int CRTC_CURSOR_HIGH = 14;
constexpr int CRTC_CURSOR_LOW = 15;
constexpr uint8_t CRTC_INDEX_MASK = 0x1F;
constexpr uint16_t CRTC_START_MASK = 0x3FFF;

// The BIOS's register values for mode 7, 80 x 25 characters of 9 x 14 dots.
constexpr uint8_t MDA_TEXT_CRTC[CRTC_PROGRAMMED] = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06,
                                                    0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C};
constexpr uint8_t MDA_CELL_WIDTH = 9;
constexpr uint32_t MDA_MEMORY = 0x1000;
constexpr uint32_t MDA_TEXT_WORDS = 0x800;
constexpr uint32_t MONO_WINDOW = 0x8000;  // B0000-B7FFF

// Horizontal lines of 54 us, of which the retrace is the last 9.
constexpr uint32_t MONO_LINE_US = 54;
constexpr uint32_t MONO_LINE_RETRACE_US = 9;

class Mda : public Adapter, public PortDevice {
 public:
  Mda() : Mda(MDA_MEMORY) {}
  const char* name() const override { return "mda"; }
  void attach(Machine& m) override;
  uint8_t boot_mode() const override { return MODE_MONO_TEXT; }
  bool set_mode(uint8_t mode) override;
  bool graphics() const override { return false; }
  Frame render() const override;
  uint8_t port_in(uint16_t port) override;
  void port_out(uint16_t port, uint8_t value) override;

  uint8_t crtc(int r) const { return crtc_[r]; }
  uint8_t mode_control() const { return mode_control_; }
  const std::vector<uint8_t>& memory() const { return memory_; }

 protected:
  explicit Mda(uint32_t memory_size) : memory_(memory_size, 0) {}
  virtual uint8_t status() const;
  virtual void write_mode_control(uint8_t value) { mode_control_ = value; }
  // The text screen as the CRTC scans it, from `base` in memory.
  Frame render_text_screen(uint32_t base) const;
  uint16_t start_address() const;

  Machine* machine_ = nullptr;
  std::vector<uint8_t> memory_;
  std::array<uint8_t, CRTC_REGISTERS> crtc_{};
  uint8_t index_ = 0;
  uint8_t mode_control_ = 0;
};

}  // namespace pc
