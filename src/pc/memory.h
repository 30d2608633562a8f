// The first megabyte as a real-mode program sees it: far addresses, and the
// map of 4 KB pages that RAM, ROM, video memory and the EMS frame occupy.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "pc/calls.h"

namespace pc {

constexpr uint32_t MEMORY_SIZE = 0x100000;
constexpr uint32_t PAGE_BYTES = 0x1000;
constexpr uint32_t PAGE_COUNT = MEMORY_SIZE / PAGE_BYTES;

// Page attributes.
constexpr uint8_t PAGE_READ = 1;
constexpr uint8_t PAGE_WRITE = 2;
constexpr uint8_t PAGE_VIDEO = 4;  // writes count as changes to the picture

// A host pointer to [p, p + n) when that range lies in one contiguous mapped
// region with the given access; nullptr otherwise. Writing through it to video
// memory must be followed by note_video_write().
uint8_t* region(FarPtr p, size_t n, uint8_t access = PAGE_READ);
void note_video_write();

// Counts writes that reached video memory; front ends redraw when it moves.
uint64_t video_generation();

struct FreeZeroed {
  void operator()(uint8_t* block) const;
};
// Host memory that starts as zeros. Large blocks come from the kernel
// already cleared and are committed only when touched, so nothing clears
// megabytes the program may never use.
using ZeroedBlock = std::unique_ptr<uint8_t[], FreeZeroed>;
ZeroedBlock zeroed_block(size_t bytes);

class MemoryMap {
 public:
  MemoryMap();
  // Maps [linear, linear + size) onto host memory; size a multiple of 4 KB.
  // A region smaller than its window repeats (mirrors) across it.
  void map(uint32_t linear, uint32_t window, uint8_t* host, uint32_t size, uint8_t flags);
  void unmap(uint32_t linear, uint32_t window);

  uint8_t read(uint32_t a) const;
  void write(uint32_t a, uint8_t v);
  uint8_t* host(uint32_t a, size_t n, uint8_t access);

  uint64_t generation = 0;

 private:
  struct Page {
    uint8_t* host = nullptr;
    uint8_t flags = 0;
  };
  Page pages_[PAGE_COUNT];
};

}  // namespace pc
