/*
 * Sizes a 4:3 picture from a frame's width and centres it in a window.
 */
#include "host/monitor.h"

#include <cstdint>

namespace host {

namespace {
// Monitors of the time were 4:3.
constexpr int ASPECT_W = 4;
constexpr int ASPECT_H = 3;
}  // namespace

WindowRect monitor_size(int frame_width) {
  return {0, 0, frame_width, frame_width * ASPECT_H / ASPECT_W};
}

WindowRect picture_rect(const WindowRect& monitor, int window_w, int window_h) {
  WindowRect r;
  // Cross-multiplied in 64 bits, free of rounding: a 640 x 480 monitor in an 800 x 800 window
  // gives 384000 <= 512000, so width limits it to 800 x 600.
  if (int64_t(window_w) * monitor.h <= int64_t(window_h) * monitor.w) {
    r.w = window_w;
    r.h = static_cast<int>(int64_t(window_w) * monitor.h / monitor.w);
  } else {
    r.h = window_h;
    r.w = static_cast<int>(int64_t(window_h) * monitor.w / monitor.h);
  }
  r.x = (window_w - r.w) / 2;
  r.y = (window_h - r.h) / 2;
  return r;
}

}  // namespace host
