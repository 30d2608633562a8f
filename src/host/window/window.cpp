#include "host/window/window.h"

#include <cstdlib>
#include <string_view>

#include "host/window/window_display.h"

namespace host {

namespace {
// SDL's drivers that draw into memory, or into nothing, show nobody the
// picture. SDL falls back on `offscreen` when it cannot reach the desktop
// (no DISPLAY, or a server that does not answer): a window there would wait
// for a person who cannot see it.
constexpr std::string_view UNSEEN_DRIVERS[] = {"offscreen", "dummy", "evdev"};

// What the window tells while the picture is shown.
constexpr char TITLE_HELP[] =
    " - drag to select, End saves, Esc leaves, arrows and Space select by keys";

std::string where_sdl_looked() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (!display && !wayland) return "DISPLAY is not set";
  std::string where;
  if (display) where = std::string("DISPLAY=") + display;
  if (wayland)
    where += (where.empty() ? "WAYLAND_DISPLAY=" : ", WAYLAND_DISPLAY=") + std::string(wayland);
  return where + " does not answer";
}

// True when SDL's video runs on a driver that a person sees; otherwise false
// and why.
bool seen_by_a_person(std::string* error) {
  const char* driver = sdl::api.GetCurrentVideoDriver();
  std::string_view name = driver ? driver : "";
  for (std::string_view unseen : UNSEEN_DRIVERS)
    if (name == unseen) {
      if (error)
        *error = "cannot open the window: no desktop to show it on (" + where_sdl_looked() +
                 "), and SDL's " + std::string(name) + " video driver shows nothing";
      return false;
    }
  return true;
}

// The check's hold on SDL's video, kept until the window takes it over: an
// X server with no client left resets, and refuses whoever connects while it
// does, so letting go between the check and the window would lose the
// desktop about one run in three.
bool video_held = false;

void let_go_of_video() {
  if (video_held) sdl::api.QuitSubSystem(SDL_INIT_VIDEO);
  video_held = false;
}
}  // namespace

bool desktop_available() {
  if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    return false;
  if (!sdl::load(nullptr)) return false;
  if (sdl::api.InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  video_held = true;
  bool shown = seen_by_a_person(nullptr) && sdl::api.GetNumVideoDisplays() > 0;
  if (!shown) let_go_of_video();
  return shown;
}

std::unique_ptr<pc::Frontend> open_window(const std::string& title, std::string* error) {
  std::unique_ptr<WindowDisplay> window = make_window_display(title + TITLE_HELP, 0, error);
  let_go_of_video();
  if (window && !seen_by_a_person(error)) window.reset();
  return window;
}

}  // namespace host
