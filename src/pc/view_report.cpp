/*
 * Assembles a record from byte writes and, on COMMIT, copies it to last_ and hands it to the front
 * ends. A field is stored when its high byte arrives, so its low byte must come first.
 */
#include "pc/view_report.h"

#include "pc/machine.h"

namespace pc {

ViewReportPorts::ViewReportPorts(Machine& m) : m_(m) {
  m.ports.claim(viewreport::COMMIT, viewreport::LAST_PORT, this);
}

uint8_t ViewReportPorts::port_in(uint16_t) {
  return 0xFF;
}

void ViewReportPorts::port_out(uint16_t port, uint8_t value) {
  switch (port) {
    case viewreport::INDEX:
      index_ = value;
      break;
    case viewreport::LOW:
      low_ = value;
      break;
    case viewreport::HIGH:
      // The index advances by itself, so consecutive fields need INDEX only once; fields past the
      // end are dropped.
      if (index_ < viewreport::FIELDS) building_.field[index_++] = uint16_t(value << 8 | low_);
      break;
    case viewreport::COMMIT:
      last_ = building_;
      reported_ = true;
      for (size_t i = 0; i < m_.frontends.size(); ++i) m_.frontends[i]->view_reported(last_);
      break;
    default:
      break;
  }
}

}  // namespace pc
