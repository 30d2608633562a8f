// A video adapter: its memory, ROM, ports and BIOS modes, and what a monitor
// attached to it would show.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "pc/memory.h"

namespace pc {

class Machine;

// What the monitor shows: one byte a pixel, 1 lit and 0 dark.
struct Frame {
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint8_t> pixels;

  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A one-bit picture: row y starts at (y mod banks) * bank_size +
// (y div banks) * row_bytes; bit 7 of a byte is its leftmost pixel.
struct PixelLayout {
  uint16_t width, height, row_bytes;
  uint8_t banks;
  uint16_t bank_size;
  uint32_t row_offset(uint32_t y) const {
    return (y % banks) * bank_size + (y / banks) * row_bytes;
  }
};

// A graphics picture where the processor sees it.
struct GraphicsScreen {
  uint32_t base;  // linear address of its first byte
  PixelLayout pixels;
};

// BIOS video modes the machine knows.
constexpr uint8_t MODE_CGA_GRAPHICS = 0x06;  // 640x200, also the Hercules mouse mode
constexpr uint8_t MODE_COLOUR_TEXT = 0x03;
constexpr uint8_t MODE_MONO_TEXT = 0x07;
constexpr uint8_t MODE_EGA_GRAPHICS = 0x10;  // 640x350
constexpr uint8_t MODE_VGA_MONO = 0x11;      // 640x480, one plane
constexpr uint8_t MODE_VGA_GRAPHICS = 0x12;  // 640x480

class Adapter {
 public:
  virtual ~Adapter() = default;
  virtual const char* name() const = 0;
  // Wires memory, ROM and ports into the machine; called once at boot.
  virtual void attach(Machine& m) = 0;
  // The BIOS mode the machine starts in.
  virtual uint8_t boot_mode() const { return MODE_COLOUR_TEXT; }
  // int 10h AH=00h. False when this adapter's BIOS has no such mode.
  virtual bool set_mode(uint8_t /*mode*/) { return false; }
  // int 10h AX=1B00h into the 64-byte buffer; false when unsupported.
  virtual bool functionality(FarPtr /*buffer*/) { return false; }
  // Where a mouse driver draws its pointer while the BIOS's mode byte reads
  // `mode`; nothing in text modes and modes this adapter lacks.
  virtual std::optional<GraphicsScreen> graphics_screen(uint8_t /*mode*/) const {
    return std::nullopt;
  }
  // True while the adapter shows a graphics picture.
  virtual bool graphics() const = 0;
  virtual Frame render() const = 0;
};

}  // namespace pc
