// The BIOS services: video (int 10h), keyboard (int 16h), clock (int 1Ah).
#pragma once
#include "pc/calls.h"

namespace pc {

void bios_video(Regs& r);
void bios_keyboard(Regs& r);
void bios_clock(Regs& r);
void bios_system(Regs& r);

}  // namespace pc
