// What a terminal sends, as events: keys with PC codes, SGR (and X10) mouse
// reports, Ctrl+C, and the terminal's answers to the display's questions
// (sizes, modes, device attributes, kitty graphics replies).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/keyboard.h"

namespace host {

struct TerminalEvent {
  enum Kind {
    key,
    mouse,
    ctrl_break,
    cell_size,
    text_area,
    mode_state,
    device_attributes,
    graphics_reply
  } kind = key;
  // key: the PC's code, and whether Shift was held (arrows tell it).
  pc::KeyCode code = 0;
  bool shift = false;
  // mouse: what happened, to which button, where (as reported, from 1).
  enum Action { press, release, motion } action = press;
  int button = 0;  // MOUSE_LEFT, MOUSE_MIDDLE, MOUSE_RIGHT or MOUSE_NONE
  int x = 0, y = 0;
  // cell_size: a cell in pixels; text_area: the whole text area in pixels.
  // mode_state: a private mode and its DECRPM state.
  int width = 0, height = 0;
  int mode = 0, state = 0;
  // device_attributes: the terminal draws SIXEL. graphics_reply: it said OK.
  bool sixel = false;
  bool ok = false;
};

constexpr int MOUSE_LEFT = 0;
constexpr int MOUSE_MIDDLE = 1;
constexpr int MOUSE_RIGHT = 2;
constexpr int MOUSE_NONE = 3;

// A lone Esc is told from the start of a sequence by this long a silence.
constexpr uint64_t ESC_TIMEOUT_US = 50000;

class TerminalParser {
 public:
  // Bytes that arrived at `now_us`; complete events are appended to `out`.
  void feed(std::string_view bytes, uint64_t now_us, std::vector<TerminalEvent>* out);
  // A lone Esc that has waited ESC_TIMEOUT_US by `now_us` becomes the Esc key.
  void expire(uint64_t now_us, std::vector<TerminalEvent>* out);

 private:
  void parse(std::vector<TerminalEvent>* out);
  size_t parse_escape(std::vector<TerminalEvent>* out);
  size_t parse_apc(std::vector<TerminalEvent>* out);
  std::string pending_;
  uint64_t esc_since_us_ = 0;
};

}  // namespace host
