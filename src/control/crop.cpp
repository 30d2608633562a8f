#include "control/crop.h"

#include <algorithm>

#include "control/save.h"
#include "control/startup.h"
#include "control/status.h"
#include "display/display.h"
#include "gifread/gifread.h"
#include "input/mouse.h"
#include "platform/console.h"
#include "platform/record.h"
#include "platform/runtime.h"
#include "store/store.h"

CropRect crop_rect = {-1, -1, -1, -1, 0, 0, 0, 0};

namespace {

constexpr int32_t SCROLL_STEP = 24;
constexpr uint16_t VERTICAL_PAUSE_MS = 30;
constexpr uint16_t HORIZONTAL_PAUSE_MS = 100;
constexpr uint16_t KEY_ESC = 27;
constexpr uint16_t KEY_END = 0x4F00;

struct Point {
  int16_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// The state of one crop_picture call.
struct View {
  int16_t display = DISPLAY_NONE;
  int32_t view_x = 0, view_y = 0;  // picture position at the screen's top-left corner
  uint16_t row_bytes = 0;
  bool redraw = true;
  bool rectangle = false;  // a finished rectangle is on the screen
  Point anchor, corner, last_corner;
};

// Inside the picture and inside the screen, so the selection is what the
// rectangle shows. The view can show a few spare columns past the picture's
// last one (it moves in whole bytes); those cannot be selected.
void clamp(const View& v, Point& p) {
  int32_t xmax = std::min<int32_t>(gif_image.width - v.view_x, screen_width) - 1;
  int32_t ymax = std::min<int32_t>(gif_image.height - v.view_y, screen_height) - 1;
  if (p.x > xmax) p.x = static_cast<int16_t>(xmax);
  if (p.y > ymax) p.y = static_cast<int16_t>(ymax);
}

void xor_rect(const Point& a, const Point& b) {
  mouse_hide();
  display_xor_rect(a.x, a.y, b.x, b.y);
  mouse_show();
}

void wait_button_up() {
  int16_t x, y;
  while (mouse_read(&x, &y)) {
  }
}

void redraw(View& v) {
  int32_t offset = v.view_y * v.row_bytes + v.view_x / 8;
  pc::FarPtr first = far_add(image_store.dither, offset);
  uint16_t rows = static_cast<uint16_t>(std::min<int32_t>(gif_image.height, screen_height));
  mouse_hide();
  display_blit_view(first, v.row_bytes, rows);
  mouse_show();
  v.redraw = false;
}

void moved(View& v, uint16_t pause) {
  v.redraw = true;
  v.rectangle = false;  // the redraw wipes it off the screen
  platform::pause_ms(pause);
  wait_button_up();
}

// One step along one axis: towards the far end while the pointer rests on
// the screen's last position or beyond, towards the near end at 0. The last
// step stops where the picture's end meets the screen's edge. True when the
// view moved.
bool scroll_step(int32_t& view, int16_t pointer, int32_t screen, int32_t picture) {
  if (pointer >= screen - 1 && view + screen < picture) {
    view = std::min(view + SCROLL_STEP, picture - screen);
    return true;
  }
  if (pointer == 0 && view > 0) {
    view = std::max<int32_t>(view - SCROLL_STEP, 0);
    return true;
  }
  return false;
}

// Down or up first, then right or left; a pointer in a corner does both.
// Columns count to the end of the last DitherBuffer byte, so the view always
// starts on a whole byte.
void scroll_at_edges(View& v, int16_t column, int16_t row) {
  if (scroll_step(v.view_y, row, screen_height, gif_image.height)) moved(v, VERTICAL_PAUSE_MS);
  if (scroll_step(v.view_x, column, screen_width, 8 * int32_t(v.row_bytes)))
    moved(v, HORIZONTAL_PAUSE_MS);
}

void fix_selection(const View& v) {
  CropRect& r = crop_rect;
  r.x0 = v.anchor.x + v.view_x;
  r.y0 = v.anchor.y + v.view_y;
  r.x1 = v.last_corner.x + v.view_x;
  r.y1 = v.last_corner.y + v.view_y;
  if (r.x0 > r.x1) std::swap(r.x0, r.x1);
  if (r.y0 > r.y1) std::swap(r.y0, r.y1);
  r.width = r.x1 - r.x0 + 1;
  r.height = r.y1 - r.y0 + 1;
}

// From a press at the anchor until the button comes up.
void drag(View& v) {
  clamp(v, v.anchor);
  int16_t down;
  do {
    down = mouse_read(&v.corner.x, &v.corner.y);
  } while (down && v.corner == v.anchor);
  clamp(v, v.corner);
  if (!down) return;  // a click without moving selects nothing
  for (;;) {
    xor_rect(v.anchor, v.corner);
    v.last_corner = v.corner;
    do {
      down = mouse_read(&v.corner.x, &v.corner.y);
      clamp(v, v.corner);
    } while (down && v.corner == v.last_corner);
    if (!down) break;
    xor_rect(v.anchor, v.last_corner);
  }
  v.rectangle = true;
  fix_selection(v);
}

// In the middle of what is shown of the picture, with a fragment's width
// and height of it to the right and below, so that keys alone can select
// from there on any picture (the driver's own start may lie outside it).
void place_pointer() {
  auto middle = [](int32_t picture, int32_t screen) {
    int32_t shown = std::min(picture, screen);
    return static_cast<int16_t>(std::max<int32_t>(0, std::min(shown / 2, shown - FRAGMENT_MIN)));
  };
  mouse_set_position(middle(gif_image.width, screen_width),
                     middle(gif_image.height, screen_height));
}

// One pass of the selection loop; the key read in it.
uint16_t pass(View& v) {
  if (v.redraw) redraw(v);
  uint16_t key = platform::key_waiting() ? read_key() : 0;
  Point pointer;
  mouse_read_position(&pointer.x, &pointer.y);
  scroll_at_edges(v, pointer.x, pointer.y);
  Point at;
  if (v.rectangle && mouse_read(&at.x, &at.y)) {
    xor_rect(v.anchor, v.last_corner);
    v.rectangle = false;
  }
  if (!v.rectangle && mouse_read(&v.anchor.x, &v.anchor.y)) drag(v);
  return key;
}

}  // namespace

void crop_picture() {
  platform::record(pc::recorded::IMAGE_READ);
  status_print("\rDithering %s", source_name);
  progress_begin();
  dither_image();

  View v;
  forced_display_type = display_detect();
  v.display = forced_display_type == DISPLAY_VGA_FORCED ? DISPLAY_VGA : forced_display_type;
  platform::ctrl_break_hook(break_ignore_handler);
  if (!display_enter_graphics(v.display)) {
    platform::record(pc::recorded::GRAPHICS_REFUSED);
    status_print("\rError entering graphics mode");
    run_status = platform::EXIT_NOT_SAVED;
    crop_release();
    return;
  }
  platform::record(pc::recorded::IMAGE_SHOWN);
  display_park_cursor();
  display_build_row_table(v.display);
  mouse_set_range(screen_width, screen_height, v.display);
  place_pointer();
  mouse_show();
  v.row_bytes = dither_row_bytes(gif_image.width);

  uint16_t key;
  do {
    key = pass(v);
  } while (key != KEY_ESC && key != KEY_END);

  if (forced_display_type == DISPLAY_HERCULES) mouse_restore_bios_mode();
  display_leave_graphics(v.display);
  show_banner();
  platform::ctrl_break_hook(break_abort_handler);
  // End with no rectangle left on the screen asked for a fragment that
  // cannot be saved: the run must not end as if it had been.
  if (key == KEY_END && !v.rectangle) {
    platform::record(pc::recorded::SAVE_NO_RECTANGLE);
    run_status = platform::EXIT_NOT_SAVED;
  } else if (key == KEY_ESC) {
    platform::record(pc::recorded::SAVE_ABANDONED);
  }
  crop_finish(key == KEY_END && v.rectangle);
}
