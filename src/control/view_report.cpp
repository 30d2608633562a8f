/*
 * Sends the report's words through I/O ports, low byte before high, between an index reset and a
 * commit.
 */
#include "control/view_report.h"

namespace {
ViewReport last_sent{};
bool sent = false;
}  // namespace

void view_report(const ViewReport& r) {
  if (sent && r == last_sent) return;
  pc::outp(pc::viewreport::INDEX, 0);
  for (uint16_t word : r) {
    pc::outp(pc::viewreport::LOW, static_cast<uint8_t>(word & 0xFF));
    pc::outp(pc::viewreport::HIGH, static_cast<uint8_t>(word >> 8));
  }
  pc::outp(pc::viewreport::COMMIT, 1);
  last_sent = r;
  sent = true;
}

void view_report_reset() {
  // last_sent may keep its old value, as it is compared only while sent is true.
  sent = false;
}
