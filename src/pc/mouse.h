// The mouse driver on int 33h. Like a real driver it draws its arrow into
// video memory while shown, saving and restoring what lies under it.
#pragma once
#include <cstdint>
#include <vector>

#include "pc/calls.h"

namespace pc {

constexpr uint16_t MOUSE_INSTALLED = 0xFFFF;
constexpr uint16_t MOUSE_BUTTONS = 2;
constexpr uint16_t BUTTON_LEFT = 1;
constexpr uint16_t BUTTON_RIGHT = 2;

class Mouse {
 public:
  void interrupt(Regs& r);  // int 33h

  // From the host: the pointer in the driver's coordinates, and the buttons.
  void move_to(int x, int y);
  void set_buttons(uint16_t buttons);
  int x() const { return x_; }
  int y() const { return y_; }
  uint16_t buttons() const { return buttons_; }
  // Moves and button changes that have come in since boot.
  uint64_t changes() const { return changes_; }
  bool shown() const { return visible_ == 0; }
  // The BIOS set a mode: what lay under the arrow is gone.
  void mode_changed() { under_.clear(); }
  int x_max() const { return x_max_; }
  int y_max() const { return y_max_; }

 private:
  void reset();
  void show();
  void hide();
  void draw();
  void erase();

  int x_ = 0, y_ = 0;
  int x_min_ = 0, x_max_ = 639, y_min_ = 0, y_max_ = 199;
  uint16_t buttons_ = 0;
  uint64_t changes_ = 0;
  int visible_ = -1;  // shown when 0
  // What the arrow covers while drawn.
  struct Saved {
    uint32_t linear;
    uint8_t value;
  };
  std::vector<Saved> under_;
};

}  // namespace pc
