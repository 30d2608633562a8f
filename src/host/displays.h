// Choosing and opening the display that shows the adapter's frame.
#pragma once
#include <memory>
#include <string>

#include "host/settings.h"
#include "pc/frontend.h"

namespace host {

// The display the settings ask for, or the best the host offers.
DisplayKind chosen_display(const Settings& settings);

// Opens chosen_display(settings). `out` stays empty for a display that needs
// no front end. False with a message when the display asked for cannot be had.
bool open_display(const Settings& settings, bool scripted, const std::string& title,
                  std::unique_ptr<pc::Frontend>* out, std::string* error);

// The display for runs without a screen: without an input script nobody
// could answer the picture, so entering graphics ends the run.
class HeadlessDisplay : public pc::Frontend {
 public:
  explicit HeadlessDisplay(bool scripted) : scripted_(scripted) {}
  void display_changed() override;

 private:
  bool scripted_;
};

}  // namespace host
