/*
 * Carries out file operations as DOS calls that pass names and data through separate areas of one
 * transfer buffer. dos_call() points DS:DX at the name, and each operation then overrides the
 * registers that differ. Carry after the interrupt means failure, returned as NO_HANDLE, -1 or
 * false. The areas are reused by the next call, so results are copied out before returning.
 */
#include "platform/files.h"

#include <cstring>

#include "pc/calls.h"

namespace platform {

namespace {
// The transfer buffer: a name first, then the data of one call.
constexpr pc::FarPtr NAME_AREA = pc::TRANSFER_BUFFER;
constexpr pc::FarPtr NAME_OUT{pc::TRANSFER_BUFFER.seg, 0x0080};
constexpr pc::FarPtr DATA_AREA{pc::TRANSFER_BUFFER.seg, 0x0100};
// Larger reads and writes are split into pieces of this size.
constexpr uint16_t DATA_SIZE = pc::TRANSFER_SIZE - 0x0100;

void put_name(const char* name) {
  size_t n = std::strlen(name);
  // An overlong name is cut, leaving room for the NUL.
  if (n >= pc::DOS_PATH_MAX) n = pc::DOS_PATH_MAX - 1;
  pc::write_block(NAME_AREA, name, n);
  pc::poke(pc::FarPtr{NAME_AREA.seg, static_cast<uint16_t>(NAME_AREA.off + n)}, 0);
}

pc::Regs dos_call(uint8_t function, uint8_t al = 0) {
  pc::Regs r;
  r.ax = static_cast<uint16_t>((function << 8) | al);
  r.ds = NAME_AREA.seg;
  r.dx = NAME_AREA.off;
  return r;
}

int16_t open_or_create(const char* name, uint8_t function) {
  put_name(name);
  pc::Regs r = dos_call(function);
  r.cx = 0;  // ordinary attributes
  pc::int86(pc::INT_DOS, r);
  return r.carry ? NO_HANDLE : static_cast<int16_t>(r.ax);
}
}  // namespace

int16_t dos_open(const char* name) {
  return open_or_create(name, pc::dosfn::OPEN);
}
int16_t dos_create(const char* name) {
  return open_or_create(name, pc::dosfn::CREATE);
}

int64_t dos_seek(int16_t handle, uint8_t origin, int32_t offset) {
  pc::Regs r = dos_call(pc::dosfn::SEEK, origin);
  r.bx = static_cast<uint16_t>(handle);
  // Converted to unsigned first so that a negative offset keeps its bits: -2 goes out as cx =
  // FFFFh, dx = FFFEh.
  r.cx = static_cast<uint16_t>(uint32_t(offset) >> 16);
  r.dx = static_cast<uint16_t>(uint32_t(offset) & 0xFFFF);
  pc::int86(pc::INT_DOS, r);
  if (r.carry) return -1;
  // Widened from unsigned, so a position of 80000000h or more stays positive and distinct from -1.
  return int64_t((uint32_t(r.dx) << 16) | r.ax);
}

int32_t dos_read(int16_t handle, void* buffer, uint16_t n) {
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t total = 0;
  while (n > 0) {
    uint16_t chunk = n < DATA_SIZE ? n : DATA_SIZE;
    pc::Regs r = dos_call(pc::dosfn::READ);
    r.bx = static_cast<uint16_t>(handle);
    r.cx = chunk;
    r.dx = DATA_AREA.off;
    pc::int86(pc::INT_DOS, r);
    // Data already read outranks the error: -1 comes back only when nothing was read before it.
    if (r.carry) return total > 0 ? total : -1;
    pc::read_block(DATA_AREA, out + total, r.ax);
    total += r.ax;
    n = static_cast<uint16_t>(n - r.ax);
    // A short piece means end of file, or all that a device delivered, so no further read is made.
    if (r.ax < chunk) break;
  }
  return total;
}

int32_t dos_write(int16_t handle, const void* data, uint16_t n) {
  const auto* in = static_cast<const uint8_t*>(data);
  int32_t total = 0;
  // The body runs once even for n = 0, since a DOS write of zero bytes has an effect: it sets the
  // file's length to the current position.
  do {
    uint16_t chunk = n < DATA_SIZE ? n : DATA_SIZE;
    pc::write_block(DATA_AREA, in + total, chunk);
    pc::Regs r = dos_call(pc::dosfn::WRITE);
    r.bx = static_cast<uint16_t>(handle);
    r.cx = chunk;
    r.dx = DATA_AREA.off;
    pc::int86(pc::INT_DOS, r);
    if (r.carry) return -1;
    total += r.ax;
    n = static_cast<uint16_t>(n - r.ax);
    // DOS took less than offered, as on a full disk; the caller sees a total below n.
    if (r.ax < chunk) break;
  } while (n > 0);
  return total;
}

int dos_close(int16_t handle) {
  pc::Regs r = dos_call(pc::dosfn::CLOSE);
  r.bx = static_cast<uint16_t>(handle);
  pc::int86(pc::INT_DOS, r);
  return r.carry ? -1 : 0;
}

int dos_delete(const char* name) {
  put_name(name);
  pc::Regs r = dos_call(pc::dosfn::DELETE);
  pc::int86(pc::INT_DOS, r);
  return r.carry ? -1 : 0;
}

int32_t dos_device_info(int16_t handle) {
  pc::Regs r = dos_call(pc::dosfn::IOCTL, 0x00);
  r.bx = static_cast<uint16_t>(handle);
  pc::int86(pc::INT_DOS, r);
  return r.carry ? -1 : r.dx;
}

bool dos_truename(const char* name, char out[TRUENAME_SIZE]) {
  put_name(name);
  pc::Regs r = dos_call(pc::dosfn::TRUENAME);
  // This function takes the name at DS:SI and the result area at ES:DI, not at the DS:DX that
  // dos_call() sets.
  r.si = NAME_AREA.off;
  r.es = NAME_OUT.seg;
  r.di = NAME_OUT.off;
  pc::int86(pc::INT_DOS, r);
  if (r.carry) return false;
  pc::read_block(NAME_OUT, out, TRUENAME_SIZE);
  // The area is copied whole, whatever the result's length, so the end is forced to NUL.
  out[TRUENAME_SIZE - 1] = 0;
  return true;
}

}  // namespace platform
