/*
 * Drives a card from its mode table: the current entry decides where the card's memory is mapped,
 * how it is rendered and which status port answers. attach() must come before set_mode() and
 * status reads, which go through machine_. The memory map is given a raw pointer into memory_, so
 * that vector must not be resized while mapped.
 */
#include "pc/video_card.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

// Members initialise in declaration order, setup_ first, so the later ones read the moved-in setup
// and not the emptied parameter.
VideoCard::VideoCard(CardSetup setup)
    : setup_(std::move(setup)), memory_(setup_.memory_size, 0), mode_(find(boot_mode())) {}

void VideoCard::attach(Machine& m) {
  machine_ = &m;
  if (!setup_.rom.empty())
    m.memory.map(OPTION_ROM, static_cast<uint32_t>(setup_.rom.size()), setup_.rom.data(),
                 static_cast<uint32_t>(setup_.rom.size()), PAGE_READ);
  bool mono = std::any_of(setup_.modes.begin(), setup_.modes.end(),
                          [](const VideoMode& v) { return v.mono; });
  if (mono) m.ports.claim(PORT_STATUS_MONO, PORT_STATUS_MONO, this);
  m.ports.claim(PORT_STATUS_COLOUR, PORT_STATUS_COLOUR, this);
  set_mode(boot_mode());
}

const VideoMode* VideoCard::find(uint8_t mode) const {
  for (const VideoMode& v : setup_.modes)
    if (v.number == mode) return &v;
  return nullptr;
}

bool VideoCard::set_mode(uint8_t mode) {
  const VideoMode* v = find(mode);
  // An unknown mode leaves the current mode, the memory and its mapping untouched.
  if (!v) return false;
  mode_ = v;
  // The memory moves to the mode's window and is cleared, as the BIOS does.
  std::fill(memory_.begin(), memory_.end(), 0);
  if (!v->graphics) fill_cells(memory_, v->window_size / 2, BLANK_CELL);
  MemoryMap& map = machine_->memory;
  // The whole area is unmapped first, or the previous mode's window could stay mapped beside the
  // new one.
  map.unmap(VIDEO_AREA, VIDEO_AREA_SIZE);
  map.map(v->window, v->window_size, memory_.data(), std::min(v->window_size, setup_.memory_size),
          VIDEO_PAGES);
  ++map.generation;
  return true;
}

std::optional<GraphicsScreen> VideoCard::graphics_screen(uint8_t mode) const {
  const VideoMode* v = find(mode);
  if (!v || !v->graphics) return std::nullopt;
  return GraphicsScreen{v->window, v->pixels};
}

Frame VideoCard::render() const {
  if (mode_->graphics) return render_pixels(memory_, 0, mode_->pixels);
  return render_text(memory_, 0, mode_->text);
}

uint8_t VideoCard::port_in(uint16_t port) {
  // Only the status register of the monitor's kind answers.
  uint16_t status = mode_->mono ? PORT_STATUS_MONO : PORT_STATUS_COLOUR;
  if (port != status) return PORT_NOT_DECODED;
  if (in_vertical_retrace(machine_->clock.now_us(), COLOUR_FRAME_US, COLOUR_RETRACE_US))
    return STATUS_VERTICAL_RETRACE | STATUS_DISPLAY_OFF;
  return 0;
}

void VideoCard::mode_bitmaps(uint8_t bitmaps[3]) const {
  bitmaps[0] = bitmaps[1] = bitmaps[2] = 0;
  // Mode 12h is 18, so it sets bit 2 of byte 2; modes above 17h have no bit here.
  for (const VideoMode& v : setup_.modes)
    if (v.number < 24) bitmaps[v.number / 8] |= static_cast<uint8_t>(1 << (v.number % 8));
}

}  // namespace pc
