#include "host/window/sdl_library.h"

#include <dlfcn.h>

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
  return true;
}
}  // namespace

bool load(std::string* error) {
  static const bool ok = load_once();
  if (!ok && error) *error = load_error;
  return ok;
}

}  // namespace host::sdl
