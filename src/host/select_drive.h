// A rectangle selected as a person selects it: the pointer brought to its
// first corner (scrolling the view at the edges), the button pressed, the
// pointer dragged to the far corner (the drag scrolls too), the button
// released. Each step waits until the program has told, on its view
// report, that it saw the one before; so the selection is exactly what the
// same drag by hand gives.
#pragma once
#include <cstdint>
#include <string>

#include "host/selection_text.h"
#include "pc/machine.h"

namespace host {

class SelectDrive {
 public:
  explicit SelectDrive(PictureRect target) : target_(target) {}
  enum class Step { busy, done, outside, stuck };
  // At each of the machine's polls; `outside` when the rectangle is not
  // wholly inside the picture shown, `stuck` when the program stopped
  // answering.
  Step step(pc::Machine& m);
  // The picture's size, once the program has shown it: "W x H pixels",
  // for the line that refuses a rectangle outside it.
  std::string picture_size() const {
    return std::to_string(width_) + " x " + std::to_string(height_) + " pixels";
  }

 private:
  enum class Phase { to_anchor, pressing, dragging, releasing };
  // Where to hold the pointer on one axis to reach picture position `at`.
  static int aim(int at, int view, int screen, bool* there);
  bool point(pc::Machine& m, int x, int y);

  PictureRect target_;
  Phase phase_ = Phase::to_anchor;
  int width_ = 0, height_ = 0;
  uint64_t last_progress_us_ = 0;
  pc::ViewReport seen_{};
  bool started_ = false;
};

}  // namespace host
