/*
 * Each mouse function goes through mouse_call, which starts from fresh registers, raises int 33h
 * and returns what the driver left in them. On a Hercules card mouse_set_range keeps the BIOS mode
 * byte in saved_bios_mode, and mouse_restore_bios_mode writes it back afterwards.
 */
#include "input/mouse.h"

#include "display/display_type.h"
#include "pc/calls.h"
#include "platform/console.h"

uint8_t saved_bios_mode = 0;

void input_reset() {
  saved_bios_mode = 0;
}

namespace {
constexpr uint16_t LEFT_BUTTON = 1;
constexpr uint8_t HERCULES_MOUSE_MODE = 0x06;

pc::Regs mouse_call(uint16_t function, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Regs r;
  r.ax = function;
  r.cx = cx;
  r.dx = dx;
  pc::int86(pc::INT_MOUSE, r);
  return r;
}
}  // namespace

void mouse_show() {
  mouse_call(pc::mousefn::SHOW);
}
void mouse_hide() {
  mouse_call(pc::mousefn::HIDE);
}

int16_t mouse_read(int16_t* x, int16_t* y) {
  pc::Regs r = mouse_call(pc::mousefn::STATUS);
  *x = static_cast<int16_t>(r.cx);
  *y = static_cast<int16_t>(r.dx);
  // Masking bit 0 gives 1 or 0; another button held alone (BX = 2) reads as 0.
  return r.bx & LEFT_BUTTON;
}

void mouse_read_position(int16_t* x, int16_t* y) {
  pc::Regs r = mouse_call(pc::mousefn::STATUS);
  *x = static_cast<int16_t>(r.cx);
  *y = static_cast<int16_t>(r.dx);
}

void mouse_set_range(int16_t xmax, int16_t ymax, int16_t type) {
  if (type == DISPLAY_HERCULES) {
    saved_bios_mode = pc::peek(pc::BIOS_VIDEO_MODE);
    // Poked before the reset, so the driver already finds mode 6 when it starts over.
    pc::poke(pc::BIOS_VIDEO_MODE, HERCULES_MOUSE_MODE);
    mouse_call(pc::mousefn::RESET);
  }
  mouse_call(pc::mousefn::X_RANGE, 0, static_cast<uint16_t>(xmax));
  mouse_call(pc::mousefn::Y_RANGE, 0, static_cast<uint16_t>(ymax));
}

void mouse_set_position(int16_t x, int16_t y) {
  mouse_call(pc::mousefn::SET_POSITION, static_cast<uint16_t>(x), static_cast<uint16_t>(y));
}

void mouse_restore_bios_mode() {
  pc::poke(pc::BIOS_VIDEO_MODE, saved_bios_mode);
}

uint16_t read_key() {
  uint8_t c = platform::dos_key_read();
  if (c != 0) return c;
  // A first byte of 0 means a second read: 0 then 48h gives 4800h.
  return static_cast<uint16_t>(platform::dos_key_read() << 8);
}
