#include "host/window/sdl_library.h"

#include <dlfcn.h>

#include <cstdlib>

namespace host::sdl {

Api api;

namespace {
std::string load_error;  // kept: a second attempt would fail the same way

bool load_once() {
  void* library = ::dlopen(LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = ::dlerror();
    load_error = std::string("the window display needs SDL2, which cannot be loaded: ") +
                 (why ? why : LIBRARY);
    return false;
  }
  // Pointers to functions from dlsym's object pointer, as POSIX allows.
#define SNIPORA_SDL_RESOLVE(name)                                                           \
  api.name = reinterpret_cast<decltype(api.name)>(::dlsym(library, "SDL_" #name));          \
  if (!api.name) {                                                                          \
    load_error = std::string("the window display needs SDL2 2.0.18 or later: ") + LIBRARY + \
                 " has no SDL_" #name;                                                      \
    return false;                                                                           \
  }
  SNIPORA_SDL_FUNCTIONS(SNIPORA_SDL_RESOLVE)
#undef SNIPORA_SDL_RESOLVE
  // Ctrl+C in the shell is the machine's Ctrl-Break, not SDL's quit.
  api.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Without a runtime folder no Wayland compositor can be reached, and
  // trying prints a line of libwayland's own.
  if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("XDG_RUNTIME_DIR"))
    api.SetHint("SDL_VIDEODRIVER", "x11,offscreen");
  return true;
}
}  // namespace

bool load(std::string* error) {
  static const bool ok = load_once();
  if (!ok && error) *error = load_error;
  return ok;
}

}  // namespace host::sdl
