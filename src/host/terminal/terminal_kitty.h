// Pictures through the kitty graphics protocol (kitty, WezTerm, Konsole,
// Ghostty): PNG images, placed at the cursor without moving it.
#pragma once
#include <cstdint>
#include <string>

#include "host/terminal/terminal_pixels.h"

namespace host {

// Removes every image the program placed, and frees them.
constexpr char KITTY_DELETE_ALL[] = "\x1b_Ga=d,d=A,q=2\x1b\\";
// The same through tmux (tmux_passthrough), written as it is in a signal handler.
constexpr char KITTY_DELETE_ALL_THROUGH_TMUX[] = "\x1bPtmux;\x1b\x1b_Ga=d,d=A,q=2\x1b\x1b\\\x1b\\";
// Asks whether the protocol is understood: a kitty terminal answers
// "ESC _ G i=31;OK ESC \" before it answers the device attributes.
constexpr char KITTY_QUERY[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";

// Commands that show the bitmap at the cursor as image `id`, above the
// images with a lower `layer`, quietly (no replies).
std::string kitty_image(const Bitmap& bitmap, uint32_t id, int layer);

// The bitmap as a 1-bit grey PNG file's bytes (lit pixels white).
std::string png_bytes(const Bitmap& bitmap);

}  // namespace host
