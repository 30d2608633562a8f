#include "control/crop.h"

#include <algorithm>

#include "control/every_image.h"
#include "control/save.h"
#include "control/startup.h"
#include "control/status.h"
#include "control/view_report.h"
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

// A place in the picture; the view may move under it.
struct PicturePoint {
  int32_t x = 0, y = 0;
  bool operator==(const PicturePoint&) const = default;
};

// The state of one crop_picture call.
struct View {
  int16_t display = DISPLAY_NONE;
  int32_t view_x = 0, view_y = 0;  // picture position at the screen's top-left corner
  uint16_t row_bytes = 0;
  bool redraw = true;
  bool rectangle = false;  // a finished rectangle is on the screen
  // A drag released on an edge: the view stays until the pointer leaves the
  // edge, so the rectangle just made is not wiped by a scroll step.
  bool edge_hold = false;
  PicturePoint anchor, last_corner;
  PicturePoint pointer;  // where a press would anchor, for the report
};

// Inside the picture and inside the screen, so the selection is what the
// rectangle shows. The view can show a few spare columns past the picture's
// last one (it moves in whole bytes); those cannot be selected.
PicturePoint in_picture(const View& v, Point p) {
  int32_t xmax = std::min<int32_t>(gif_image.width - v.view_x, screen_width) - 1;
  int32_t ymax = std::min<int32_t>(gif_image.height - v.view_y, screen_height) - 1;
  return {std::clamp<int32_t>(p.x, 0, xmax) + v.view_x,
          std::clamp<int32_t>(p.y, 0, ymax) + v.view_y};
}

// Screen coordinates of a picture position, held just outside the screen
// when it lies beyond: an edge off the screen is not drawn, and the numbers
// fit the drawing's 16 bits whatever the picture's size.
int16_t on_screen(int32_t picture, int32_t view, int16_t screen) {
  return static_cast<int16_t>(std::clamp<int32_t>(picture - view, -1, screen));
}

void xor_rect(const View& v, const PicturePoint& a, const PicturePoint& b) {
  mouse_hide();
  display_xor_rect(on_screen(a.x, v.view_x, screen_width), on_screen(a.y, v.view_y, screen_height),
                   on_screen(b.x, v.view_x, screen_width), on_screen(b.y, v.view_y, screen_height));
  mouse_show();
}

void report(const View& v, uint16_t state, const PicturePoint& corner) {
  using namespace pc::viewreport;
  ViewReport r{};
  r[STATE] = state;
  r[PICTURE_WIDTH] = gif_image.width;
  r[PICTURE_HEIGHT] = gif_image.height;
  r[VIEW_X] = static_cast<uint16_t>(v.view_x);
  r[VIEW_Y] = static_cast<uint16_t>(v.view_y);
  r[POINTER_X] = static_cast<uint16_t>(v.pointer.x);
  r[POINTER_Y] = static_cast<uint16_t>(v.pointer.y);
  if (state != POINTING) {
    r[ANCHOR_X] = static_cast<uint16_t>(v.anchor.x);
    r[ANCHOR_Y] = static_cast<uint16_t>(v.anchor.y);
    r[CORNER_X] = static_cast<uint16_t>(corner.x);
    r[CORNER_Y] = static_cast<uint16_t>(corner.y);
  }
  view_report(r);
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
// starts on a whole byte. True when the view moved.
bool scroll_at_edges(View& v, Point p) {
  bool down_up = scroll_step(v.view_y, p.y, screen_height, gif_image.height);
  if (down_up) moved(v, VERTICAL_PAUSE_MS);
  bool right_left = scroll_step(v.view_x, p.x, screen_width, 8 * int32_t(v.row_bytes));
  if (right_left) moved(v, HORIZONTAL_PAUSE_MS);
  return down_up || right_left;
}

bool on_edge(Point p) {
  return p.x <= 0 || p.y <= 0 || p.x >= screen_width - 1 || p.y >= screen_height - 1;
}

void fix_selection(const View& v) {
  CropRect& r = crop_rect;
  r.x0 = std::min(v.anchor.x, v.last_corner.x);
  r.y0 = std::min(v.anchor.y, v.last_corner.y);
  r.x1 = std::max(v.anchor.x, v.last_corner.x);
  r.y1 = std::max(v.anchor.y, v.last_corner.y);
  r.width = r.x1 - r.x0 + 1;
  r.height = r.y1 - r.y0 + 1;
}

// From a press at `at` until the button comes up. The anchor stays where it
// was pressed in the picture; while the pointer rests on an edge the view
// scrolls under it, and the rectangle is drawn again at its new place.
void drag(View& v, Point at) {
  v.anchor = in_picture(v, at);
  v.pointer = v.anchor;
  report(v, pc::viewreport::DRAGGING, v.anchor);
  bool drawn = false;  // a corner has been chosen: last_corner holds it
  bool shown = false;  // the rectangle from anchor to last_corner is on the screen
  while (mouse_read(&at.x, &at.y)) {
    if (scroll_at_edges(v, at)) {
      redraw(v);
      shown = false;
      report(v, pc::viewreport::DRAGGING, drawn ? v.last_corner : v.anchor);
    }
    PicturePoint corner = in_picture(v, at);
    v.pointer = corner;
    if (corner == (drawn ? v.last_corner : v.anchor) && (shown || !drawn)) continue;
    if (shown) xor_rect(v, v.anchor, v.last_corner);
    v.last_corner = corner;
    xor_rect(v, v.anchor, v.last_corner);
    drawn = shown = true;
    report(v, pc::viewreport::DRAGGING, corner);
  }
  if (!drawn) return;  // a click without moving selects nothing
  v.rectangle = true;
  v.edge_hold = on_edge(at);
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
  Point at;
  int16_t down = mouse_read(&at.x, &at.y);
  if (v.edge_hold && !on_edge(at)) v.edge_hold = false;
  // A press on an edge is a drag's start: the drag scrolls.
  if (!down && !v.edge_hold) scroll_at_edges(v, at);
  if (v.rectangle && mouse_read(&at.x, &at.y)) {
    xor_rect(v, v.anchor, v.last_corner);
    v.rectangle = false;
  }
  if (!v.rectangle && mouse_read(&at.x, &at.y)) drag(v, at);
  v.pointer = in_picture(v, at);
  report(v, v.rectangle ? pc::viewreport::SELECTED : pc::viewreport::POINTING, v.last_corner);
  return key;
}

}  // namespace

void crop_picture() {
  platform::record(pc::recorded::IMAGE_READ);
  if (every_image_writing()) {
    every_image_add();
    return;
  }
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
  view_report_reset();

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
