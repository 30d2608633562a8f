#include "host/select_drive.h"

#include <algorithm>

namespace host {

namespace {
namespace vr = pc::viewreport;

// Long enough for the slowest scroll across the largest picture to show
// progress many times over: the program answers every step.
constexpr uint64_t NO_ANSWER_US = 5000000;
}  // namespace

// Inside the screen: the position itself. Beyond it: the edge, pushed past
// at the far side, so the view scrolls towards it.
int SelectDrive::aim(int at, int view, int screen, bool* there) {
  int on_screen = at - view;
  if (on_screen < 0) return *there = false, 0;
  if (on_screen > screen - 1) return *there = false, screen;
  return on_screen;
}

// True when the pointer moved.
bool SelectDrive::point(pc::Machine& m, int x, int y) {
  if (m.mouse->x() == x && m.mouse->y() == y) return false;
  m.input.point_at(x, y);
  return true;
}

SelectDrive::Step SelectDrive::step(pc::Machine& m) {
  uint64_t now = m.clock.now_us();
  if (!started_) {
    started_ = true;
    last_progress_us_ = now;
  }
  const pc::ViewReport& r = m.view_report.last();
  if (!m.mouse || !m.view_report.reported() || !m.adapter || !m.adapter->graphics()) {
    return now - last_progress_us_ > NO_ANSWER_US ? Step::stuck : Step::busy;
  }
  if (r.field != seen_.field) {
    seen_ = r;
    last_progress_us_ = now;
  } else if (now - last_progress_us_ > NO_ANSWER_US) {
    return Step::stuck;
  }
  width_ = r[vr::PICTURE_WIDTH];
  height_ = r[vr::PICTURE_HEIGHT];
  if (target_.x0 < 0 || target_.y0 < 0 || target_.x1 >= width_ || target_.y1 >= height_)
    return Step::outside;

  int screen_w = m.mouse->x_max(), screen_h = m.mouse->y_max();
  bool anchor = phase_ == Phase::to_anchor || phase_ == Phase::pressing;
  int want_x = anchor ? target_.x0 : target_.x1;
  int want_y = anchor ? target_.y0 : target_.y1;
  bool there_x = true, there_y = true;
  int px = aim(want_x, r[vr::VIEW_X], screen_w, &there_x);
  int py = aim(want_y, r[vr::VIEW_Y], screen_h, &there_y);
  // While one axis scrolls, the other keeps off its edges.
  if (!there_y && there_x) px = std::clamp(px, 1, screen_w - 2);
  if (!there_x && there_y) py = std::clamp(py, 1, screen_h - 2);
  bool held = m.input.held() & pc::BUTTON_LEFT;

  switch (phase_) {
    case Phase::to_anchor:
      if (held) {
        m.input.set_button(pc::BUTTON_LEFT, false);
      } else if (!point(m, px, py) && there_x && there_y && r[vr::STATE] != vr::DRAGGING &&
                 r[vr::POINTER_X] == want_x && r[vr::POINTER_Y] == want_y) {
        m.input.set_button(pc::BUTTON_LEFT, true);
        phase_ = Phase::pressing;
      }
      break;
    case Phase::pressing:
      if (r[vr::STATE] != vr::DRAGGING) break;
      if (r[vr::ANCHOR_X] == target_.x0 && r[vr::ANCHOR_Y] == target_.y0) {
        phase_ = Phase::dragging;
      } else {
        phase_ = Phase::to_anchor;  // the view moved under the press: again
      }
      break;
    case Phase::dragging:
      if (!point(m, px, py) && there_x && there_y && r[vr::STATE] == vr::DRAGGING &&
          r[vr::CORNER_X] == want_x && r[vr::CORNER_Y] == want_y) {
        m.input.set_button(pc::BUTTON_LEFT, false);
        phase_ = Phase::releasing;
      }
      break;
    case Phase::releasing:
      if (r[vr::STATE] == vr::SELECTED) return Step::done;
      // Two corners on one pixel are a click, which leaves no rectangle.
      if (target_.x0 == target_.x1 && target_.y0 == target_.y1 && r[vr::STATE] != vr::DRAGGING)
        return Step::done;
      break;
  }
  return Step::busy;
}

}  // namespace host
