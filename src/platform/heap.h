// The run time's heaps, on DOS memory blocks of the conventional arena.
#pragma once
#include <cstdint>

#include "pc/calls.h"

namespace platform {

// A block of any 32-bit size, larger than 64 KB where needed; null on failure.
pc::FarPtr far_alloc(uint32_t bytes);
void far_free(pc::FarPtr block);
// The bytes that the far heap can still hand out in one block.
uint32_t far_core_left();
// A small block (below 64 KB); null on failure.
pc::FarPtr near_alloc(uint16_t bytes);
void near_free(pc::FarPtr block);

}  // namespace platform
