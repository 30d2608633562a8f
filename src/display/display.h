// The display module: dither, adapters and modes, viewport and rubber band.
#pragma once
#include "display/display_type.h"
#include "display/dither.h"
#include "display/screen.h"
#include "display/viewport.h"

// The module's state as at program start: no mode entered, no tones.
void display_reset();
