// The selection in words, as the save line writes it, for the front ends
// that show it beside the picture.
#pragma once
#include <string>

#include "pc/view_report.h"

namespace host {

// Picture pixels, corners inclusive, as the save line writes them.
struct PictureRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// "(x0,y0)-(x1,y1)"
std::string corners_text(const PictureRect& r);

// What the report says: the selection dragged or kept, "(x0,y0)-(x1,y1)
// W x H", or the pointer's place in the picture, "(x,y)".
std::string selection_text(const pc::ViewReport& r);

}  // namespace host
