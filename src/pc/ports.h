// The I/O port bus: a device claims a range; an unclaimed port reads FFh.
#pragma once
#include <cstdint>
#include <vector>

namespace pc {

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t port_in(uint16_t port) = 0;
  virtual void port_out(uint16_t port, uint8_t value) = 0;
};

class Ports {
 public:
  void claim(uint16_t first, uint16_t last, PortDevice* device);
  uint8_t in(uint16_t port) const;
  void out(uint16_t port, uint8_t value) const;

 private:
  struct Range {
    uint16_t first, last;
    PortDevice* device;
  };
  const Range* find(uint16_t port) const;
  std::vector<Range> ranges_;
};

}  // namespace pc
