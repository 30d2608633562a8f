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
  // Safe in a signal handler: delivered at the program's next service call.
  void ctrl_break();

  // Keys, moves and button changes taken since boot.
  uint64_t taken() const;

 private:
  Machine& m_;
};

}  // namespace pc
