// The BIOS services: video (int 10h), keyboard (int 16h), clock (int 1Ah).
#pragma once
#include "pc/regs.h"

namespace pc {

namespace videofn {
constexpr uint8_t SET_MODE = 0x00;
constexpr uint8_t SET_CURSOR = 0x02;
constexpr uint8_t GET_CURSOR = 0x03;
constexpr uint8_t SCROLL_UP = 0x06;
constexpr uint8_t WRITE_CHAR = 0x09;
constexpr uint8_t TELETYPE = 0x0E;
constexpr uint8_t GET_MODE = 0x0F;
constexpr uint8_t FUNCTIONALITY = 0x1B;
}  // namespace videofn

namespace keyfn {
constexpr uint8_t READ = 0x00;
constexpr uint8_t PEEK = 0x01;
}  // namespace keyfn

namespace systemfn {
constexpr uint8_t WAIT = 0x86;  // CX:DX microseconds
}  // namespace systemfn

namespace clockfn {
constexpr uint8_t GET_TICKS = 0x00;
}  // namespace clockfn

void bios_video(Regs& r);
void bios_keyboard(Regs& r);
void bios_clock(Regs& r);
void bios_system(Regs& r);

}  // namespace pc
