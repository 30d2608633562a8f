#include "host/web/web_display.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/selection_text.h"
#include "host/web/web_page.h"
#include "pc/machine.h"

namespace host {

namespace {
// At most about 60 frames a second reach the canvas.
constexpr double PRESENT_INTERVAL_MS = 16;
// Long work (reading, dithering, saving) gives the page this often a moment
// to show the text screen and take input.
constexpr double YIELD_INTERVAL_MS = 50;
// More than the polls of one pass of the selection loop.
constexpr int POLLS_AFTER_BUTTON_CHANGE = 10;
// Status of a run the page ended to open another file.
constexpr int EXIT_STOPPED_BY_PAGE = 0;

}  // namespace

void WebDisplay::display_changed() {
  pc::Machine& m = pc::machine();
  bool graphics = m.adapter && m.adapter->graphics();
  if (graphics) {
    // The image before this one has been saved (or not) by now.
    hand_over_fragment();
    pc::Frame frame = m.adapter->render();
    page::graphics(true, frame.width, frame.height);
    page::show_frame(frame);
    presented_generation_ = pc::video_generation();
  } else if (graphics_) {
    page::graphics(false, 0, 0);
    page::show_numbers("");
    selecting_.reset();
  }
  graphics_ = graphics;
}

// A button change ends a poll's events, and the next events wait a few
// polls, so the program reads the press where it happened; while a button is
// held each move (by the mouse or the arrows) ends a poll's events, so the
// program sees every corner of a drag, however many events the page queued
// between two polls.
void WebDisplay::poll() {
  pc::Machine& m = pc::machine();
  if (stopping_) m.terminate(EXIT_STOPPED_BY_PAGE);
  if (selecting_) {
    events_.clear();  // the selection by numbers has the pointer
    drive_selection();
  } else if (held_polls_ > 0) {
    --held_polls_;
  } else {
    while (!events_.empty()) {
      Event e = events_.front();
      events_.pop_front();
      bool held = pc::machine().input.held() != 0;
      Effect effect = deliver(e);
      if (effect == Effect::button) held_polls_ = POLLS_AFTER_BUTTON_CHANGE;
      if (effect == Effect::button || (effect == Effect::moved && held)) break;
    }
  }
  present_if_changed();
}

void WebDisplay::view_reported(const pc::ViewReport& r) {
  page::show_numbers(selection_text(r));
}

void WebDisplay::drive_selection() {
  pc::Machine& m = pc::machine();
  SelectDrive::Step step = selecting_->step(m);
  if (step == SelectDrive::Step::busy) return;
  if (step == SelectDrive::Step::done) m.input.key(pc::keys::END);
  if (step == SelectDrive::Step::outside)
    page::show_text("\r\nsnipora: the rectangle is not wholly inside the picture, which is " +
                    selecting_->picture_size() + "\r\n");
  if (step == SelectDrive::Step::stuck)
    page::show_text("\r\nsnipora: the program stopped answering the selection\r\n");
  selecting_.reset();
}

void WebDisplay::tick() {
  double now = page::now_ms();
  if (now - yielded_ms_ < YIELD_INTERVAL_MS) return;
  yielded_ms_ = now;
  present_if_changed();
  page::sleep_ms(0);
  if (stopping_) pc::machine().terminate(EXIT_STOPPED_BY_PAGE);
}

// The browser folds moves together and may report a move only with the
// button change that follows it; a mouse moves first, then its button
// changes, so the driver sees the move first.
void WebDisplay::pointer(int x, int y, uint16_t buttons) {
  if (buttons != queued_buttons_ && (x != queued_x_ || y != queued_y_))
    events_.push_back({Event::POINTER, x, y, queued_buttons_, 0, false});
  events_.push_back({Event::POINTER, x, y, buttons, 0, false});
  queued_x_ = x;
  queued_y_ = y;
  queued_buttons_ = buttons;
}

// A button pressed with Space stays held while the mouse only moves.
WebDisplay::Effect WebDisplay::deliver(const Event& e) {
  pc::Input& input = pc::machine().input;
  if (e.kind == Event::KEY) {
    // The arrows and Space point while the picture is shown; other keys go to the keyboard.
    switch (input.typed(e.key, e.shift)) {
      case pc::KeyPointing::moved_pointer:
        return Effect::moved;
      case pc::KeyPointing::changed_button:
        return Effect::button;
      case pc::KeyPointing::program_key:
        return Effect::none;
    }
  }
  bool button_change = e.buttons != buttons_;
  buttons_ = e.buttons;
  if (!graphics_) return button_change ? Effect::button : Effect::none;
  input.point_at(e.x, e.y);
  if (button_change) input.hold(e.buttons);
  return button_change ? Effect::button : Effect::moved;
}

void WebDisplay::present_if_changed() {
  if (!graphics_) return;
  uint64_t generation = pc::video_generation();
  double now = page::now_ms();
  if (generation == presented_generation_ || now - presented_ms_ < PRESENT_INTERVAL_MS) return;
  pc::Machine& m = pc::machine();
  if (!m.adapter) return;
  page::show_frame(m.adapter->render());
  presented_generation_ = generation;
  presented_ms_ = now;
}

void WebDisplay::hand_over_fragment() {
  std::ifstream in(fragment_path_, std::ios::binary);
  if (!in) return;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  in.close();
  std::remove(fragment_path_.c_str());
  page::fragment_saved(bytes);
}

}  // namespace host
