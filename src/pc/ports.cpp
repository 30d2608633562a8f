/*
 * Routes port reads and writes to the first claimed range that holds the port, so the earlier
 * claim wins an overlap; unclaimed writes are dropped.
 */
#include "pc/ports.h"

namespace pc {

void Ports::claim(uint16_t first, uint16_t last, PortDevice* device) {
  // Both ends are inclusive, and the device is not owned: it must outlive its use here.
  ranges_.push_back({first, last, device});
}

const Ports::Range* Ports::find(uint16_t port) const {
  for (const Range& r : ranges_)
    if (port >= r.first && port <= r.last) return &r;
  return nullptr;
}

uint8_t Ports::in(uint16_t port) const {
  const Range* r = find(port);
  return r ? r->device->port_in(port) : 0xFF;
}

void Ports::out(uint16_t port, uint8_t value) const {
  if (const Range* r = find(port)) r->device->port_out(port, value);
}

}  // namespace pc
