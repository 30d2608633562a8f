// Pictures as SIXEL images (xterm -ti vt340, foot, WezTerm, mlterm, ...).
#pragma once
#include <string>

#include "host/terminal/terminal_pixels.h"

namespace host {

// A DCS string that draws the bitmap at the cursor, lit pixels white and
// dark ones black, leaving whatever lies beyond its rows as it was.
std::string sixel_image(const Bitmap& bitmap);

}  // namespace host
