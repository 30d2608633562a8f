/*
 * Writes picture rectangles and pointer positions as short texts, from plain corners or from a
 * view report.
 */
#include "host/selection_text.h"

#include <algorithm>

namespace host {

namespace vr = pc::viewreport;

std::string corners_text(const PictureRect& r) {
  return "(" + std::to_string(r.x0) + "," + std::to_string(r.y0) + ")-(" + std::to_string(r.x1) +
         "," + std::to_string(r.y1) + ")";
}

std::string selection_text(const pc::ViewReport& r) {
  if (r[vr::STATE] == vr::POINTING)
    return "(" + std::to_string(r[vr::POINTER_X]) + "," + std::to_string(r[vr::POINTER_Y]) + ")";
  // A drag up or left puts the corner before the anchor, so each axis is sorted.
  PictureRect s{
      std::min(r[vr::ANCHOR_X], r[vr::CORNER_X]), std::min(r[vr::ANCHOR_Y], r[vr::CORNER_Y]),
      std::max(r[vr::ANCHOR_X], r[vr::CORNER_X]), std::max(r[vr::ANCHOR_Y], r[vr::CORNER_Y])};
  // Corners are inclusive: x from 10 to 19 is 10 wide.
  return corners_text(s) + "  " + std::to_string(s.x1 - s.x0 + 1) + " x " +
         std::to_string(s.y1 - s.y0 + 1);
}

}  // namespace host
