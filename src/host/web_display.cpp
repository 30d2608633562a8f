#include "host/web_display.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/web_page.h"
#include "pc/machine.h"

namespace host {

namespace {
// At most about 60 frames a second reach the canvas.
constexpr double PRESENT_INTERVAL_MS = 16;
// Long work (reading, dithering, saving) gives the page this often a moment
// to show the text screen and take input.
constexpr double YIELD_INTERVAL_MS = 50;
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
  }
  graphics_ = graphics;
  // What was clicked or typed at one picture is not meant for the next.
  events_.clear();
}

// A button change ends a poll's events, and while a button is held so does
// each move: the program sees where a press happened and every corner of a
// drag, however many events the page queued between two polls.
void WebDisplay::poll() {
  pc::Machine& m = pc::machine();
  if (stopping_) m.terminate(EXIT_STOPPED_BY_PAGE);
  while (!events_.empty()) {
    Event e = events_.front();
    events_.pop_front();
    bool held = buttons_ != 0;
    bool button_change = e.kind == Event::POINTER && e.buttons != buttons_;
    deliver(e);
    if (button_change || (e.kind == Event::POINTER && held)) break;
  }
  present_if_changed();
}

void WebDisplay::tick() {
  double now = page::now_ms();
  if (now - yielded_ms_ < YIELD_INTERVAL_MS) return;
  yielded_ms_ = now;
  present_if_changed();
  page::sleep_ms(0);
  if (stopping_) pc::machine().terminate(EXIT_STOPPED_BY_PAGE);
}

void WebDisplay::pointer(int x, int y, uint16_t buttons) {
  events_.push_back({Event::POINTER, x, y, buttons, 0});
}

void WebDisplay::deliver(const Event& e) {
  pc::Machine& m = pc::machine();
  if (e.kind == Event::KEY) {
    m.keyboard.push(e.key);
    return;
  }
  buttons_ = e.buttons;
  if (!m.mouse || !graphics_) return;
  m.mouse->move_to(e.x, e.y);
  m.mouse->set_buttons(e.buttons);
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
