/*
 * Tells whether a desktop can show a window, trying the environment first so that a hopeless case
 * never loads SDL, and opens the window display.
 */
#include "host/window.h"

#include <cstdlib>
#include <string_view>

#include "host/window_display.h"

namespace host {

bool desktop_available() {
  // SDL's drivers that draw into memory show nothing to anybody.
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && (std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy"))
    return false;
  // A driver named outright skips this test, as it may need neither variable.
  if (!driver && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return false;
  if (!sdl::load(nullptr)) return false;
  sdl::api.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (sdl::api.InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  bool shown = sdl::api.GetNumVideoDisplays() > 0;
  // SDL counts these starts, so this undoes only the one above.
  sdl::api.QuitSubSystem(SDL_INIT_VIDEO);
  return shown;
}

std::unique_ptr<pc::Frontend> open_window(const std::string& title, std::string* error) {
  return make_window_display(title, 0, error);
}

}  // namespace host
