// What binds the machine to the host: a screen that shows the adapter's frame,
// and sources of input (window, terminal, script, web page), which hand what
// a person does to the machine's `input` (pc/input.h).
#pragma once

#include "pc/view_report.h"

namespace pc {

class Frontend {
 public:
  virtual ~Frontend() = default;
  // The adapter entered or left a graphics mode.
  virtual void display_changed() {}
  // The program is looking for input: show what changed, deliver what came.
  virtual void poll() {}
  // Called at every service call; cheap. Timed input (the script) uses it.
  virtual void tick() {}
  // The program told what its screen shows: the view and the selection.
  virtual void view_reported(const ViewReport&) {}
};

}  // namespace pc
