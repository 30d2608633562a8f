// Which adapter is installed: the option ROM, the video BIOS's functionality
// table, the current mode, video memory, and the Hercules retrace bit.
#include <cstring>

#include "control/startup.h"
#include "display/screen.h"
#include "pc/calls.h"

const uint8_t video_probe_pattern[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};

namespace {
constexpr pc::FarPtr OPTION_ROM{0xC000, 0x0000};
constexpr uint8_t ROM_SIGNATURE[2] = {0x55, 0xAA};
constexpr uint16_t MONO_SEGMENT = 0xB000;
constexpr uint16_t COLOUR_SEGMENT = 0xB800;

constexpr uint16_t PORT_HERCULES_STATUS = 0x3BA;
constexpr uint8_t HERCULES_RETRACE = 0x80;

// int 10h AX=1B00h: the state buffer, its first four bytes the far address
// (offset, then segment) of the static functionality table, whose bytes 0-2
// are bit maps of the supported modes.
constexpr uint8_t FUNCTIONALITY_SUPPORTED = 0x1B;
constexpr pc::FarPtr STATE_BUFFER = pc::TRANSFER_BUFFER;  // the run time's service buffer
constexpr uint8_t MODE_MONO_TEXT = 0x07;

struct ModeBit {
  uint8_t byte, mask;
};
// Byte 0 bit n: mode n; byte 1 bit n: mode 8 + n; byte 2 bit n: mode 10h + n.
constexpr ModeBit supports_mode(uint8_t mode) {
  return {static_cast<uint8_t>(mode / 8), static_cast<uint8_t>(1 << (mode % 8))};
}
constexpr ModeBit MODE_7 = supports_mode(0x07);
constexpr ModeBit MODE_0F = supports_mode(0x0F);
constexpr ModeBit MODE_10 = supports_mode(0x10);
constexpr ModeBit MODE_11 = supports_mode(0x11);

uint8_t current_video_mode() {
  pc::Regs r;
  r.set_ah(pc::videofn::GET_MODE);
  pc::int86(pc::INT_VIDEO, r);
  return r.al();
}

int16_t hercules_or_none() {
  return display_is_hercules() ? DISPLAY_HERCULES : DISPLAY_NONE;
}

int16_t detect_without_rom() {
  if (display_probe_video_ram(MONO_SEGMENT)) return hercules_or_none();
  if (display_probe_video_ram(COLOUR_SEGMENT)) return DISPLAY_CGA;
  return DISPLAY_NONE;
}

int16_t detect_with_rom() {
  pc::Regs r;
  r.ax = pc::videofn::FUNCTIONALITY << 8;
  r.bx = 0;
  r.es = STATE_BUFFER.seg;
  r.di = STATE_BUFFER.off;
  pc::int86(pc::INT_VIDEO, r);
  if (r.al() != FUNCTIONALITY_SUPPORTED)
    return current_video_mode() == MODE_MONO_TEXT ? hercules_or_none() : DISPLAY_EGA;

  pc::FarPtr table{pc::peekw(pc::FarPtr{STATE_BUFFER.seg, uint16_t(STATE_BUFFER.off + 2)}),
                   pc::peekw(STATE_BUFFER)};
  uint8_t modes[3];
  pc::read_block(table, modes, sizeof modes);
  auto supported = [&modes](ModeBit m) { return (modes[m.byte] & m.mask) != 0; };
  if (current_video_mode() == MODE_MONO_TEXT && supported(MODE_7)) return hercules_or_none();
  if (supported(MODE_11)) return DISPLAY_VGA;
  if (supported(MODE_0F) || supported(MODE_10)) return DISPLAY_EGA;
  return DISPLAY_CGA;
}
}  // namespace

int16_t display_detect() {
  if (forced_display_type != DISPLAY_NONE) return forced_display_type;
  uint8_t signature[2];
  pc::read_block(OPTION_ROM, signature, sizeof signature);
  if (std::memcmp(signature, ROM_SIGNATURE, sizeof signature) != 0) return detect_without_rom();
  return detect_with_rom();
}

int16_t display_probe_video_ram(uint16_t segment) {
  pc::FarPtr at{segment, 0};
  uint8_t saved[sizeof video_probe_pattern], seen[sizeof video_probe_pattern];
  pc::read_block(at, saved, sizeof saved);
  pc::write_block(at, video_probe_pattern, sizeof video_probe_pattern);
  pc::read_block(at, seen, sizeof seen);
  if (std::memcmp(seen, video_probe_pattern, sizeof seen) != 0) return 0;
  pc::write_block(at, saved, sizeof saved);
  return 1;
}

uint32_t bios_tick_count() {
  pc::Regs r;
  r.set_ah(pc::clockfn::GET_TICKS);
  pc::int86(pc::INT_CLOCK, r);
  return (uint32_t(r.cx) << 16) | r.dx;
}

// A Hercules card shows its retrace bit within one frame; waiting for the
// BIOS clock to tick over gives it several.
int16_t display_is_hercules() {
  uint32_t first = bios_tick_count();
  for (;;) {
    if (pc::inp(PORT_HERCULES_STATUS) & HERCULES_RETRACE) return 1;
    if (bios_tick_count() != first) return 0;
  }
}
