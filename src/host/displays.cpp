/*
 * Picks the display for a run and builds its front end. A display named in the settings wins;
 * otherwise a desktop window is preferred, then a terminal, then the headless display, which ends
 * the run when graphics begin and no script can answer.
 */
#include "host/displays.h"

#include "host/terminal/terminal.h"
#include "host/window/window.h"
#include "pc/machine.h"

namespace host {

void HeadlessDisplay::display_changed() {
  pc::Machine& m = pc::machine();
  if (scripted_ || !m.adapter || !m.adapter->graphics()) return;
  m.say(
      "there is no screen to show the picture on and no input script to answer it "
      "(SNIPORA_DISPLAY=window or terminal, or SNIPORA_INPUT=script)");
  m.terminate(pc::EXIT_MACHINE_SETUP);
}

DisplayKind chosen_display(const Settings& settings) {
  if (settings.display) return *settings.display;
  if (desktop_available()) return DisplayKind::window;
  if (terminal_available()) return DisplayKind::terminal;
  return DisplayKind::none;
}

bool open_display(const Settings& settings, bool scripted, const std::string& title,
                  std::unique_ptr<pc::Frontend>* out, std::string* error) {
  DisplayKind kind = chosen_display(settings);
  std::string title_text = title + " - Snipora (" + adapter_name(settings.adapter) + ")";
  switch (kind) {
    case DisplayKind::window:
      *out = open_window(title_text, error);
      break;
    case DisplayKind::terminal:
      *out = open_terminal(settings.graphics, error);
      break;
    case DisplayKind::none:
      *out = std::make_unique<HeadlessDisplay>(scripted);
      break;
  }
  // The headless case always fills `out`, so false means that the window or the terminal did not
  // open.
  return *out != nullptr;
}

}  // namespace host
