// The IBM Video Graphics Array: the EGA's modes and more, and a BIOS that
// answers int 10h AX=1B00h with its state and a static functionality table.
#pragma once
#include <memory>

#include "pc/video_card.h"

namespace pc {

constexpr uint32_t VGA_MEMORY = 0x10000;
constexpr uint32_t VGA_ROM_SIZE = 0x8000;
constexpr uint16_t VGA_STATIC_TABLE_OFFSET = 0x0080;  // inside the option ROM
constexpr uint16_t OPTION_ROM_SEGMENT = 0xC000;

class Vga : public VideoCard {
 public:
  Vga();
  bool functionality(FarPtr buffer) override;
};

}  // namespace pc
