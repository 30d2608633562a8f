#include "host/displays.h"

#include "pc/machine.h"

namespace host {

void HeadlessDisplay::display_changed() {
  pc::Machine& m = pc::machine();
  if (scripted_ || !m.adapter || !m.adapter->graphics()) return;
  m.console.set_muted(false);
  if (m.config.console)
    m.config.console(
        "\r\nsnipora machine: there is no screen to show the picture on and no input script "
        "to answer it (SNIPORA_DISPLAY=window or terminal, or SNIPORA_INPUT=script)\r\n");
  m.terminate(pc::EXIT_MACHINE_SETUP);
}

bool open_display(const Settings& settings, bool scripted, const std::string& title,
                  std::unique_ptr<pc::Frontend>* out, std::string* error) {
  (void)title;
  DisplayKind kind = settings.display.value_or(DisplayKind::none);
  switch (kind) {
    case DisplayKind::window:
    case DisplayKind::terminal:
      *error = "this build cannot show a window or terminal display yet";
      return false;
    case DisplayKind::none:
      *out = std::make_unique<HeadlessDisplay>(scripted);
      return true;
  }
  return true;
}

}  // namespace host
