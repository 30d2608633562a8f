#include "pc/bios.h"

#include "pc/machine.h"

namespace pc {

// INT 10h: the console's text services always answer; modes are the adapter's.
void bios_video(Regs& r) {
  Machine& m = machine();
  switch (r.ah()) {
    case videofn::SET_MODE: {  // AH=00h: AL mode
      uint8_t mode = r.al() & 0x7F;
      if (!m.adapter || !m.adapter->set_mode(mode)) break;
      m.memory.write(BIOS_VIDEO_MODE.linear(), mode);
      if (m.mouse) m.mouse->mode_changed();
      bool graphics = m.adapter->graphics();
      m.console.set_muted(graphics);
      if (!graphics) m.console.clear_screen();
      m.notify_display_changed();
      break;
    }
    case videofn::SET_CURSOR:  // AH=02h: BH page, DH row, DL column
      m.console.set_cursor(r.dh(), r.dl());
      break;
    case videofn::GET_CURSOR:  // AH=03h: DH row, DL column
      r.set_dh(static_cast<uint8_t>(m.console.row()));
      r.set_dl(static_cast<uint8_t>(m.console.column()));
      r.cx = 0x0607;
      break;
    case videofn::SCROLL_UP:  // AH=06h: AL=0 blanks the window; the whole screen here
      if (r.al() == 0) m.console.clear_screen();
      break;
    case videofn::WRITE_CHAR:  // AH=09h: AL character, CX count, cursor stays
      m.console.write_repeated(r.al(), r.cx);
      break;
    case videofn::TELETYPE:  // AH=0Eh: AL character
      m.console.teletype(r.al());
      break;
    case videofn::GET_MODE:  // AH=0Fh: AL mode, AH columns, BH page
      r.set_al(m.memory.read(BIOS_VIDEO_MODE.linear()));
      r.set_ah(TEXT_COLUMNS);
      r.set_bh(0);
      break;
    case videofn::FUNCTIONALITY:  // AX=1B00h: ES:DI 64-byte buffer; AL=1Bh when supported
      if (r.al() == 0 && m.adapter && m.adapter->functionality(FarPtr{r.es, r.di})) r.set_al(0x1B);
      break;
    default:
      break;
  }
}

// INT 16h.
void bios_keyboard(Regs& r) {
  Machine& m = machine();
  switch (r.ah()) {
    case keyfn::READ:  // AH=00h: AX the key, waiting for one
      r.ax = m.wait_key();
      break;
    case keyfn::PEEK:  // AH=01h: ZF clear and AX the key when one is waiting
      r.zero = !m.key_waiting();
      if (!r.zero) r.ax = m.keyboard.peek();
      break;
    default:
      break;
  }
}

// INT 1Ah.
void bios_clock(Regs& r) {
  if (r.ah() != clockfn::GET_TICKS) return;  // AH=00h: CX:DX ticks since midnight
  uint32_t t = machine().clock.ticks();
  r.cx = static_cast<uint16_t>(t >> 16);
  r.dx = static_cast<uint16_t>(t & 0xFFFF);
  r.set_al(0);
}

// INT 15h.
void bios_system(Regs& r) {
  if (r.ah() != systemfn::WAIT) return;  // AH=86h: wait CX:DX microseconds
  uint32_t us = (uint32_t(r.cx) << 16) | r.dx;
  machine().clock.pause_ms((us + 999) / 1000);
  r.carry = false;
}

}  // namespace pc
