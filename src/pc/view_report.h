// What the program says its screen shows, on its ports 0x530-0x537 (see
// pc::viewreport in pc/calls.h): the view and the selection in picture
// pixels, passed on to the front ends when a record is complete.
#pragma once
#include <array>
#include <cstdint>

#include "pc/calls.h"
#include "pc/ports.h"

namespace pc {

struct ViewReport {
  std::array<uint16_t, viewreport::FIELDS> field{};
  uint16_t operator[](viewreport::Field f) const { return field[f]; }
};

class Machine;

class ViewReportPorts : public PortDevice {
 public:
  explicit ViewReportPorts(Machine& m);
  uint8_t port_in(uint16_t port) override;
  void port_out(uint16_t port, uint8_t value) override;
  // The last complete record, and whether one came since boot.
  const ViewReport& last() const { return last_; }
  bool reported() const { return reported_; }

 private:
  Machine& m_;
  ViewReport building_, last_;
  uint8_t index_ = 0;
  uint8_t low_ = 0;
  bool reported_ = false;
};

}  // namespace pc
