// Tells the machine what the cropping screen shows, so a host can show the
// numbers beside the picture or drive a selection. Only changes are sent.
#pragma once
#include <array>
#include <cstdint>

#include "pc/calls.h"

using ViewReport = std::array<uint16_t, pc::viewreport::FIELDS>;

// Sends `r` when it differs from what was sent last.
void view_report(const ViewReport& r);
// A new picture: the next report is sent whatever it holds.
void view_report_reset();
