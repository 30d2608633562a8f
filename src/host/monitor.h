// What a monitor of the time makes of an adapter's frame, shared by the
// displays that show it: a 4:3 picture, fitted into the room there is.
#pragma once

namespace host {

// A rectangle of the window, in window or pixel units.
struct WindowRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// What a monitor makes of a frame: a 4:3 picture as wide as the frame's
// pixel rows (CGA's 640 x 200 and Hercules' 720 x 348 stretched upright).
WindowRect monitor_size(int frame_width);
// Where the picture stands in a window of the given size: the largest 4:3
// rectangle that fits, centred.
WindowRect picture_rect(const WindowRect& monitor, int window_w, int window_h);

}  // namespace host
