// What a person does at the machine, as every front end (window, terminal,
// script, web page) hands it over: the pointer, in the mouse driver's
// coordinates, the buttons, keys and Ctrl-Break. Without a mouse driver the
// pointer and the buttons go nowhere.
#pragma once
#include <cstdint>
#include <optional>

#include "pc/keyboard.h"
#include "pc/mouse.h"

namespace pc {

class Machine;

struct Pointer {
  int x, y;
  bool shown;  // the driver draws its arrow
};

// What a key typed by a person did.
enum class KeyPointing { program_key, moved_pointer, changed_button };
// Pixels an arrow key moves the pointer, without and with Shift.
constexpr int KEY_POINTER_STEP = 1;
constexpr int KEY_POINTER_STEP_SHIFT = 8;

class Input {
 public:
  explicit Input(Machine& m) : m_(m) {}

  bool has_pointer() const;
  // Where the driver holds the pointer; nullopt without a mouse driver.
  std::optional<Pointer> pointer() const;
  // The driver keeps the pointer inside its range.
  void point_at(int x, int y);
  void point_by(int dx, int dy);
  // One button (BUTTON_LEFT, BUTTON_RIGHT) down or up; true when what is held changed.
  bool set_button(uint16_t button, bool down);
  // Exactly these buttons held; true when that changed.
  bool hold(uint16_t buttons);
  uint16_t held() const;

  void key(KeyCode k);
  // A key as a person typed it, in any front end. While the picture is shown
  // and there is a mouse driver, the arrows move the pointer (a pixel, eight
  // with Shift) and Space presses the left button, and again releases it, so
  // a selection can be made to the pixel without a mouse; every other key
  // goes to the keyboard.
  KeyPointing typed(KeyCode k, bool shift);
  // Safe in a signal handler: delivered at the program's next service call.
  void ctrl_break();

  // Keys, moves and button changes taken since boot.
  uint64_t taken() const;

 private:
  Machine& m_;
};

}  // namespace pc
