/*
 * Turns byte counts into DOS blocks of 16-byte paragraphs; the near pair goes through the far
 * pair, so blocks of both kinds start at offset 0 and are freed by segment alone.
 */
#include "platform/heap.h"

#include "pc/calls.h"

namespace platform {

namespace {
constexpr uint32_t MAX_PARAGRAPHS = 0xFFFF;
}

pc::FarPtr far_alloc(uint32_t bytes) {
  // Rounded up in 64 bits so a size near 4 GB cannot wrap: 17 bytes give 32 / 16 = 2 paragraphs.
  uint32_t paragraphs = (uint64_t(bytes) + 15) / 16;
  if (bytes == 0 || paragraphs >= MAX_PARAGRAPHS) return {};
  pc::Regs r;
  r.ax = pc::dosfn::ALLOCATE << 8;
  r.bx = static_cast<uint16_t>(paragraphs);
  pc::int86(pc::INT_DOS, r);
  if (r.carry) return {};
  return pc::FarPtr{r.ax, 0};
}

void far_free(pc::FarPtr block) {
  if (block.is_null()) return;
  pc::Regs r;
  r.ax = pc::dosfn::FREE << 8;
  r.es = block.seg;
  pc::int86(pc::INT_DOS, r);
}

uint32_t far_core_left() {
  pc::Regs r;
  r.ax = pc::dosfn::ALLOCATE << 8;
  r.bx = MAX_PARAGRAPHS;  // more than there can be: the answer is the largest block
  pc::int86(pc::INT_DOS, r);
  return uint32_t(r.bx) * 16;
}

pc::FarPtr near_alloc(uint16_t bytes) { return far_alloc(bytes); }
void near_free(pc::FarPtr block) { far_free(block); }

}  // namespace platform
