// The expanded-memory manager on int 67h, after LIM EMS: 16 KB logical pages
// mapped into a four-page frame at D000h.
#pragma once
#include <cstdint>
#include <vector>

#include "pc/calls.h"
#include "pc/memory.h"

namespace pc {

constexpr uint32_t EMS_PAGE_SIZE = 0x4000;
constexpr int EMS_PHYSICAL_PAGES = 4;
constexpr uint8_t EMS_VERSION = 0x40;
constexpr size_t EMS_MAX_HANDLES = 255;

class Ems {
 public:
  Ems(MemoryMap& memory, uint16_t frame_segment, uint16_t total_pages);
  void interrupt(Regs& r);  // int 67h

  uint8_t allocate(uint16_t pages, uint16_t* handle);
  uint8_t map(uint16_t handle, uint8_t physical, uint16_t logical);
  uint8_t deallocate(uint16_t handle);
  uint16_t total_pages() const { return total_; }
  uint16_t free_pages() const;
  // Handles still allocated, with their page counts.
  std::vector<std::pair<uint16_t, uint16_t>> allocated() const;

 private:
  // A handle's pages lie in one zeroed block.
  struct Handle {
    bool used = false;
    uint16_t page_count = 0;
    ZeroedBlock pages;
  };
  struct Mapping {
    int handle = -1;
    uint16_t logical = 0;
  };
  void unmap(int physical);

  MemoryMap& memory_;
  uint16_t frame_segment_;
  uint16_t total_;
  std::vector<Handle> handles_;
  Mapping mapped_[EMS_PHYSICAL_PAGES];
};

}  // namespace pc
