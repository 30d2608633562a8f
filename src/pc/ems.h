// The expanded-memory manager on int 67h, after LIM EMS: 16 KB logical pages
// mapped into a four-page frame at D000h.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/regs.h"

namespace pc {

class MemoryMap;

namespace emsfn {
constexpr uint8_t GET_STATUS = 0x40;
constexpr uint8_t GET_PAGE_FRAME = 0x41;
constexpr uint8_t GET_PAGE_COUNTS = 0x42;
constexpr uint8_t ALLOCATE_PAGES = 0x43;
constexpr uint8_t MAP_PAGE = 0x44;
constexpr uint8_t DEALLOCATE_PAGES = 0x45;
constexpr uint8_t GET_VERSION = 0x46;
}  // namespace emsfn

// LIM status codes (AH).
namespace emsstatus {
constexpr uint8_t OK = 0x00;
constexpr uint8_t INVALID_HANDLE = 0x83;
constexpr uint8_t UNDEFINED_FUNCTION = 0x84;
constexpr uint8_t NO_MORE_HANDLES = 0x85;
constexpr uint8_t NOT_ENOUGH_TOTAL = 0x87;
constexpr uint8_t NOT_ENOUGH_FREE = 0x88;
constexpr uint8_t ZERO_PAGES = 0x89;
constexpr uint8_t LOGICAL_PAGE_RANGE = 0x8A;
constexpr uint8_t PHYSICAL_PAGE_RANGE = 0x8B;
}  // namespace emsstatus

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
  struct Handle {
    bool used = false;
    std::vector<std::unique_ptr<uint8_t[]>> pages;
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
