/*
 * Wraps int 67h so that callers see plain values instead of status bytes: a null address, 0 or -1
 * stands for a refusal. Allocation first compares the request with the manager's total, which is
 * asked for once and then kept until ems_forget_total_pages.
 */
#include "store/ems.h"

#include "pc/calls.h"
#include "platform/files.h"

namespace {
constexpr const char* EMS_DEVICE_NAME = "EMMXXXX0";
constexpr int32_t DEVICE_BIT = 0x80;
constexpr int RELEASE_ATTEMPTS = 5;

// The total number of pages the manager has, once known.
bool total_cached = false;
int16_t total_pages = 0;

pc::Regs ems_call(uint8_t function) {
  pc::Regs r;
  r.set_ah(function);
  pc::int86(pc::INT_EMS, r);
  return r;
}
}  // namespace

void ems_forget_total_pages() {
  total_cached = false;
}

int16_t ems_present() {
  int16_t handle = platform::dos_open(EMS_DEVICE_NAME);
  if (handle == platform::NO_HANDLE) return 0;
  int32_t info = platform::dos_device_info(handle);
  platform::dos_close(handle);
  // Must come before the bit test: -1 has every bit set and would pass as a device. The bit itself
  // tells the driver from an ordinary file of that name.
  if (info < 0) return 0;
  return (info & DEVICE_BIT) ? 1 : 0;
}

int16_t ems_status_ok() {
  return ems_call(pc::emsfn::GET_STATUS).ah() == pc::emsstatus::OK;
}

pc::FarPtr ems_page_frame() {
  pc::Regs r = ems_call(pc::emsfn::GET_PAGE_FRAME);
  if (r.ah() != pc::emsstatus::OK) return {};
  return pc::FarPtr{r.bx, 0};
}

int16_t ems_total_pages() {
  if (total_cached) return total_pages;
  pc::Regs r = ems_call(pc::emsfn::GET_PAGE_COUNTS);
  // A failure is not cached, so the next call asks the manager again.
  if (r.ah() != pc::emsstatus::OK) return -1;
  total_pages = static_cast<int16_t>(r.dx);
  total_cached = true;
  return total_pages;
}

uint16_t ems_allocate(int16_t pages) {
  // An unanswered count is -1, below any request of zero or more pages, so it is refused here too.
  if (ems_total_pages() < pages) return 0;
  pc::Regs r;
  r.set_ah(pc::emsfn::ALLOCATE_PAGES);
  r.bx = static_cast<uint16_t>(pages);
  pc::int86(pc::INT_EMS, r);
  if (r.ah() != pc::emsstatus::OK) return 0;
  return r.dx;
}

int16_t ems_map_page(uint16_t handle, int16_t physical, uint16_t logical) {
  if (physical < 0 || physical > 3) return 0;
  pc::Regs r;
  r.set_ah(pc::emsfn::MAP_PAGE);
  r.set_al(static_cast<uint8_t>(physical));
  r.bx = logical;
  r.dx = handle;
  pc::int86(pc::INT_EMS, r);
  return r.ah() == pc::emsstatus::OK;
}

int16_t ems_release(uint16_t handle) {
  uint8_t status = 0;
  // Tries again on any error status, up to five times; the last status decides the result.
  for (int attempt = 0; attempt < RELEASE_ATTEMPTS; ++attempt) {
    pc::Regs r;
    r.set_ah(pc::emsfn::DEALLOCATE_PAGES);
    r.dx = handle;
    pc::int86(pc::INT_EMS, r);
    status = r.ah();
    if (status == pc::emsstatus::OK) break;
  }
  return status == pc::emsstatus::OK;
}
