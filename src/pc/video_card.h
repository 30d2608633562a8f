// The colour cards whose modes the BIOS sets from a table: CGA, EGA and VGA.
// Each mode places the card's memory in one window of the video area; the
// input status register reports the retrace.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "pc/adapter.h"
#include "pc/ports.h"
#include "pc/video.h"

namespace pc {

// Input status register 1 (3BAh in monochrome modes, 3DAh in colour modes).
constexpr uint16_t PORT_STATUS_MONO = 0x3BA;
constexpr uint16_t PORT_STATUS_COLOUR = 0x3DA;
constexpr uint8_t STATUS_DISPLAY_OFF = 0x01;  // horizontal or vertical blanking
constexpr uint8_t STATUS_VERTICAL_RETRACE = 0x08;

// A colour monitor's frame: 60 Hz, of which the vertical retrace is a twentieth.
constexpr uint32_t COLOUR_FRAME_US = 16683;
constexpr uint32_t COLOUR_RETRACE_US = 834;

struct VideoMode {
  uint8_t number;
  bool graphics;
  bool mono;             // monochrome monitor: status register at 3BAh
  uint32_t window;       // where the card's memory appears
  uint32_t window_size;  // the card's memory repeats when smaller
  PixelLayout pixels;    // graphics modes
  TextLayout text;       // text modes
};

struct CardSetup {
  const char* name;
  std::span<const VideoMode> modes;
  uint32_t memory_size;      // a power of two
  std::vector<uint8_t> rom;  // at C000:0000; empty when the card has none
};

class VideoCard : public Adapter, public PortDevice {
 public:
  explicit VideoCard(CardSetup setup);
  const char* name() const override { return setup_.name; }
  void attach(Machine& m) override;
  bool set_mode(uint8_t mode) override;
  std::optional<GraphicsScreen> graphics_screen(uint8_t mode) const override;
  bool graphics() const override { return mode_->graphics; }
  Frame render() const override;
  uint8_t port_in(uint16_t port) override;
  void port_out(uint16_t, uint8_t) override {}

  const std::vector<uint8_t>& memory() const { return memory_; }
  uint8_t mode() const { return mode_->number; }

 protected:
  const VideoMode* find(uint8_t mode) const;
  // byte 0 bit n: mode n; byte 1 bit n: mode 8 + n; byte 2 bit n: mode 10h + n.
  void mode_bitmaps(uint8_t bitmaps[3]) const;

  CardSetup setup_;
  Machine* machine_ = nullptr;
  std::vector<uint8_t> memory_;
  const VideoMode* mode_;
};

}  // namespace pc
