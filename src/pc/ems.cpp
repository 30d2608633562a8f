/*
 * Serves int 67h by giving handles zeroed blocks of memory and showing 16 KB pieces of them in the
 * page frame through the memory map. The interrupt entry passes register values to the allocate,
 * map and deallocate calls, whose return value becomes the status in AH. The handle table owns the
 * blocks while a second table records what each frame page shows, so the two must change together.
 */
#include "pc/ems.h"

#include "pc/memory.h"

namespace pc {

Ems::Ems(MemoryMap& memory, uint16_t frame_segment, uint16_t total_pages)
    : memory_(memory),
      frame_segment_(frame_segment),
      total_(total_pages),
      handles_(EMS_MAX_HANDLES + 1) {
  handles_[0].used = true;  // handle 0 belongs to the system
  for (int p = 0; p < EMS_PHYSICAL_PAGES; ++p) unmap(p);
}

// Summed afresh from the handles on each call. The subtraction cannot wrap, because allocate
// refuses a request that would take the sum past the total.
uint16_t Ems::free_pages() const {
  size_t used = 0;
  for (size_t h = 1; h < handles_.size(); ++h) used += handles_[h].page_count;
  return static_cast<uint16_t>(total_ - used);
}

std::vector<std::pair<uint16_t, uint16_t>> Ems::allocated() const {
  std::vector<std::pair<uint16_t, uint16_t>> list;
  for (size_t h = 1; h < handles_.size(); ++h)
    if (handles_[h].used) list.emplace_back(static_cast<uint16_t>(h), handles_[h].page_count);
  return list;
}

// INT 67h: unpack the registers, call the procedure, pack its answer.
void Ems::interrupt(Regs& r) {
  uint8_t status = emsstatus::OK;
  switch (r.ah()) {
    case emsfn::GET_STATUS:  // AH=40h: get status
      break;
    case emsfn::GET_PAGE_FRAME:  // AH=41h: page frame segment in BX
      r.bx = frame_segment_;
      break;
    case emsfn::GET_PAGE_COUNTS:  // AH=42h: BX unallocated, DX total pages
      r.bx = free_pages();
      r.dx = total_;
      break;
    case emsfn::ALLOCATE_PAGES:  // AH=43h: BX pages; DX the handle
      status = allocate(r.bx, &r.dx);
      break;
    case emsfn::MAP_PAGE:  // AH=44h: AL physical page, BX logical page, DX handle
      status = map(r.dx, r.al(), r.bx);
      break;
    case emsfn::DEALLOCATE_PAGES:  // AH=45h: DX handle
      status = deallocate(r.dx);
      break;
    case emsfn::GET_VERSION:  // AH=46h: AL version, BCD
      r.set_al(EMS_VERSION);
      break;
    default:
      status = emsstatus::UNDEFINED_FUNCTION;
  }
  r.set_ah(status);
}

uint8_t Ems::allocate(uint16_t pages, uint16_t* handle) {
  if (pages == 0) return emsstatus::ZERO_PAGES;
  if (pages > total_) return emsstatus::NOT_ENOUGH_TOTAL;
  if (pages > free_pages()) return emsstatus::NOT_ENOUGH_FREE;
  // The lowest unused number is taken, so a number given back by deallocate can soon name a
  // different block. `*handle` is written only on success: a refused call leaves DX as it was.
  for (size_t h = 1; h < handles_.size(); ++h) {
    if (handles_[h].used) continue;
    handles_[h].pages = zeroed_block(size_t(pages) * EMS_PAGE_SIZE);
    handles_[h].page_count = pages;
    handles_[h].used = true;
    *handle = static_cast<uint16_t>(h);
    return emsstatus::OK;
  }
  return emsstatus::NO_MORE_HANDLES;
}

uint8_t Ems::map(uint16_t handle, uint8_t physical, uint16_t logical) {
  if (handle == 0 || handle >= handles_.size() || !handles_[handle].used)
    return emsstatus::INVALID_HANDLE;
  if (physical >= EMS_PHYSICAL_PAGES) return emsstatus::PHYSICAL_PAGE_RANGE;
  if (logical == 0xFFFF) {  // unmap
    unmap(physical);
    return emsstatus::OK;
  }
  if (logical >= handles_[handle].page_count) return emsstatus::LOGICAL_PAGE_RANGE;
  // This shortcut relies on deallocate clearing the mappings: a stale entry would match a reused
  // handle number.
  if (mapped_[physical].handle == handle && mapped_[physical].logical == logical)
    return emsstatus::OK;  // programs map a page before each use
  // With the frame at D000h, physical page 2 starts at D0000h + 2 * 4000h = D8000h.
  memory_.map((uint32_t(frame_segment_) << 4) + physical * EMS_PAGE_SIZE, EMS_PAGE_SIZE,
              handles_[handle].pages.get() + size_t(logical) * EMS_PAGE_SIZE, EMS_PAGE_SIZE,
              PAGE_READ | PAGE_WRITE);
  mapped_[physical] = {handle, logical};
  return emsstatus::OK;
}

uint8_t Ems::deallocate(uint16_t handle) {
  if (handle == 0 || handle >= handles_.size() || !handles_[handle].used)
    return emsstatus::INVALID_HANDLE;
  // The frame pages go first: resetting the handle gives up its block, and the memory map must not
  // still point into it.
  for (int p = 0; p < EMS_PHYSICAL_PAGES; ++p)
    if (mapped_[p].handle == handle) unmap(p);
  handles_[handle] = {};
  return emsstatus::OK;
}

void Ems::unmap(int physical) {
  memory_.unmap((uint32_t(frame_segment_) << 4) + physical * EMS_PAGE_SIZE, EMS_PAGE_SIZE);
  mapped_[physical] = {};
}

}  // namespace pc
