/*
 * Passes pointer moves and button changes on to the mouse driver and keys to the keyboard buffer.
 * Relative moves and single-button changes are first worked out as full positions and button sets.
 * The driver and the buffer both count what they take, and Machine::poll_input() watches the sum.
 */
#include "pc/input.h"

#include "pc/machine.h"

namespace pc {

bool Input::has_pointer() const {
  return m_.mouse != nullptr;
}

std::optional<Pointer> Input::pointer() const {
  if (!m_.mouse) return std::nullopt;
  return Pointer{m_.mouse->x(), m_.mouse->y(), m_.mouse->shown()};
}

void Input::point_at(int x, int y) {
  if (m_.mouse) m_.mouse->move_to(x, y);
}

void Input::point_by(int dx, int dy) {
  if (m_.mouse) m_.mouse->move_to(m_.mouse->x() + dx, m_.mouse->y() + dy);
}

bool Input::set_button(uint16_t button, bool down) {
  uint16_t before = held();
  return hold(down ? uint16_t(before | button) : uint16_t(before & ~button));
}

bool Input::hold(uint16_t buttons) {
  if (!m_.mouse || buttons == m_.mouse->buttons()) return false;
  m_.mouse->set_buttons(buttons);
  return true;
}

uint16_t Input::held() const {
  return m_.mouse ? m_.mouse->buttons() : 0;
}

void Input::key(KeyCode k) {
  m_.keyboard.push(k);
}

KeyPointing Input::typed(KeyCode k, bool shift) {
  // In text mode, or with no adapter, the arrows and Space reach the program as keys.
  bool pointing = m_.mouse && m_.adapter && m_.adapter->graphics();
  int step = shift ? KEY_POINTER_STEP_SHIFT : KEY_POINTER_STEP;
  int dx = k == keys::LEFT ? -step : k == keys::RIGHT ? step : 0;
  int dy = k == keys::UP ? -step : k == keys::DOWN ? step : 0;
  if (pointing && (dx || dy)) {
    point_by(dx, dy);
    return KeyPointing::moved_pointer;
  }
  if (pointing && k == keys::SPACE) {
    set_button(BUTTON_LEFT, !(held() & BUTTON_LEFT));
    return KeyPointing::changed_button;
  }
  key(k);
  return KeyPointing::program_key;
}

void Input::ctrl_break() {
  m_.break_pending = true;
}

// Neither counter goes down, and the sum moves even for a key that a full buffer dropped.
uint64_t Input::taken() const {
  return m_.keyboard.pushed() + (m_.mouse ? m_.mouse->changes() : 0);
}

}  // namespace pc
