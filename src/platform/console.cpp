/*
 * Turns console, keyboard and delay requests into software interrupts: screen work goes to the
 * video BIOS, standard output and keys to DOS, the pause to the system BIOS. Text for DOS is
 * staged in the shared transfer buffer, which the file calls use too, so nothing left there
 * survives such a call reliably.
 */
#include "platform/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pc/calls.h"

namespace platform {

namespace {
void video(uint8_t function, uint8_t al, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Regs r;
  r.ax = static_cast<uint16_t>((function << 8) | al);
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  pc::int86(pc::INT_VIDEO, r);
}

constexpr uint8_t NORMAL_ATTRIBUTE = 0x07;
constexpr uint16_t WHOLE_SCREEN = ((pc::TEXT_ROWS - 1) << 8) | (pc::TEXT_COLUMNS - 1);
}  // namespace

void con_printf(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the full length, not what fitted: for 600, text holds only 511 characters.
  if (n >= static_cast<int>(sizeof text)) n = sizeof text - 1;
  for (int i = 0; i < n; ++i) video(pc::videofn::TELETYPE, static_cast<uint8_t>(text[i]));
}

void con_clear_screen() {
  // A scroll by 0 lines blanks the whole window, here with the normal attribute.
  video(pc::videofn::SCROLL_UP, 0, NORMAL_ATTRIBUTE << 8, 0, WHOLE_SCREEN);
  video(pc::videofn::SET_CURSOR, 0, 0, 0, 0);
}

void con_clear_eol() {
  pc::Regs r;
  r.ax = pc::videofn::GET_CURSOR << 8;
  pc::int86(pc::INT_VIDEO, r);
  // Counts the cursor's own cell, so the run of blanks ends exactly at the right edge.
  uint16_t room = static_cast<uint16_t>(pc::TEXT_COLUMNS - r.dl());
  video(pc::videofn::WRITE_CHAR, ' ', NORMAL_ATTRIBUTE, room);
}

void std_putchar(uint8_t c) {
  pc::write_block(pc::TRANSFER_BUFFER, &c, 1);
  pc::Regs r;
  r.ax = pc::dosfn::WRITE << 8;
  r.bx = pc::STDOUT_HANDLE;
  r.cx = 1;
  r.ds = pc::TRANSFER_BUFFER.seg;
  r.dx = pc::TRANSFER_BUFFER.off;
  pc::int86(pc::INT_DOS, r);
}

void dos_print_string(const char* text) {
  size_t n = std::strlen(text);
  // The text must hold the '$' that ends the output; none is added here.
  if (n >= pc::TRANSFER_SIZE) n = pc::TRANSFER_SIZE - 1;
  pc::write_block(pc::TRANSFER_BUFFER, text, n);
  pc::Regs r;
  r.ax = pc::dosfn::PRINT_STRING << 8;
  r.ds = pc::TRANSFER_BUFFER.seg;
  r.dx = pc::TRANSFER_BUFFER.off;
  pc::int86(pc::INT_DOS, r);
}

bool key_waiting() {
  pc::Regs r;
  r.ax = pc::dosfn::KEY_WAITING << 8;
  pc::int86(pc::INT_DOS, r);
  return r.al() != 0;
}

uint8_t dos_key_read() {
  pc::Regs r;
  r.ax = pc::dosfn::KEY_READ_NO_ECHO << 8;
  pc::int86(pc::INT_DOS, r);
  return r.al();
}

void pause_ms(uint16_t ms) {
  // Microseconds need 32 bits: 1000 ms is F4240h, sent as cx = 000Fh and dx = 4240h.
  uint32_t us = uint32_t(ms) * 1000;
  pc::Regs r;
  r.ax = pc::systemfn::WAIT << 8;
  r.cx = static_cast<uint16_t>(us >> 16);
  r.dx = static_cast<uint16_t>(us & 0xFFFF);
  pc::int86(pc::INT_SYSTEM, r);
}

}  // namespace platform
